#include "frontend/DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QTranslator>
#include <memory>
#include <optional>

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

// An icon whose pictures are read when it is first drawn or measured: Qt decodes every file an
// icon is given at once (looking its format up among the image plugins first), and a run that
// prints its files with no window never shows one.
class TResourceIconEngine : public QIconEngine {
 public:
  explicit TResourceIconEngine(QStringList files) : Files(std::move(files)) {}
  QIconEngine* clone() const override { return new TResourceIconEngine(Files); }
  QString key() const override { return QStringLiteral("TResourceIconEngine"); }
  bool isNull() override { return false; }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Pictures().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Pictures().pixmap(size, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Pictures().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Pictures().availableSizes(mode, state);
  }

 private:
  const QIcon& Pictures() {
    if (!Loaded) {
      LoadPictures();
      Loaded.emplace();
      for (const QString& file : Files) Loaded->addFile(file);
    }
    return *Loaded;
  }

  QStringList Files;
  std::optional<QIcon> Loaded;
};

}  // namespace

QIcon ResourceIcon(QStringList files) {
  return QIcon(new TResourceIconEngine(std::move(files)));
}

void SetApplicationIdentity() {
  QStringList files;
  for (const int size : kIconSizes)
    files.append(QStringLiteral(":/icons/hicolor/%1x%1/apps/quillmoor.png").arg(size));
  QGuiApplication::setWindowIcon(ResourceIcon(std::move(files)));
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
