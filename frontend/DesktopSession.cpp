#include "frontend/DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QTranslator>
#include <memory>

#include "platform/SysUtils.h"
#include "platform/XdgFolders.h"

// The resource file's initialiser has a name outside any namespace.
static void LoadPictures() {
  Q_INIT_RESOURCE(frontend);
}

namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// One argument of an Exec line, quoted when it holds a character the entry format reserves.
QString ExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QString quoted;
  bool needsQuotes = argument.isEmpty();
  for (const QChar c : argument) {
    if (reserved.contains(c)) needsQuotes = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += (c == '%') ? QStringLiteral("%%") : QString(c);
  }
  if (needsQuotes) quoted = '"' + quoted + '"';
  // The value itself escapes its backslashes once more.
  return quoted.replace('\\', QStringLiteral("\\\\"));
}

}  // namespace

void SetApplicationIdentity() {
  LoadPictures();
  QIcon icon;
  for (const int size : kIconSizes)
    icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/quillmoor.png").arg(size));
  QGuiApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("quillmoor"));
}

bool LoadQtTranslations(const QLocale& locale) {
  // One translator for the run of the program; a second call replaces what the first loaded.
  static QTranslator* translator = nullptr;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  translator = loaded.release();
  return QCoreApplication::installTranslator(translator);
}

std::string AutostartEntryPath() {
  return (XdgConfigHome() / "autostart" / "quillmoor.desktop").string();
}

bool AutostartEnabled() {
  return QFile::exists(QFile::decodeName(AutostartEntryPath().c_str()));
}

void SetAutostart(bool enabled, const std::string& executable) {
  const QString path = QFile::decodeName(AutostartEntryPath().c_str());
  if (!enabled) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw EInOutError("自動起動の設定を削除できません: " + AutostartEntryPath());
    return;
  }
  QSaveFile file(path);
  const bool written =
      QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
      file.write(QStringLiteral("[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Quillmoor\n"
                                "Name[ja]=Quillmoor\n"
                                "Comment=Prints text files two pages to a sheet\n"
                                "Comment[ja]=テキストファイルを1枚に2ページずつ印刷します\n"
                                "Exec=%1\n"
                                "Icon=quillmoor\n"
                                "Terminal=false\n"
                                "X-GNOME-Autostart-enabled=true\n")
                     .arg(ExecArgument(QFile::decodeName(executable.c_str())))
                     .toUtf8()) >= 0 &&
      file.commit();
  if (!written) throw EInOutError("自動起動の設定を書き込めません: " + AutostartEntryPath());
}
