#include "platform/ShellApi.h"

#include <QCoreApplication>
#include <QPointer>
#include <map>

namespace {

// Owned by the application object, so that none outlives it.
std::map<unsigned, QPointer<QSystemTrayIcon>>& StatusIcons() {
  static std::map<unsigned, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

void Show(QSystemTrayIcon& icon, const TNotifyIconData& data) {
  icon.setIcon(data.hIcon);
  icon.setToolTip(data.uFlags & NIF_TIP ? QString::fromStdString(data.szTip) : QString());
}

bool StatusIconNotify(unsigned message, const TNotifyIconData& data) {
  auto& icons = StatusIcons();
  auto found = icons.find(data.uID);
  if (found != icons.end() && !found->second) {
    icons.erase(found);
    found = icons.end();
  }
  switch (message) {
    case NIM_ADD: {
      if (found != icons.end() || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
      auto* icon = new QSystemTrayIcon(QCoreApplication::instance());
      Show(*icon, data);
      QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                       [id = data.uID, msg = data.uCallbackMessage,
                        window = data.hWnd](QSystemTrayIcon::ActivationReason reason) {
                         for (const std::uint32_t mouse : MouseMessagesOf(reason)) {
                           TMessage m{msg, id, static_cast<std::intptr_t>(mouse)};
                           window(m);
                         }
                       });
      icon->show();
      icons.emplace(data.uID, icon);
      return true;
    }
    case NIM_MODIFY:
      if (found == icons.end()) return false;
      Show(*found->second, data);
      return true;
    case NIM_DELETE:
      if (found == icons.end()) return false;
      delete found->second;
      icons.erase(found);
      return true;
  }
  return false;
}

TShellNotifyIconHandler& Handler() {
  static TShellNotifyIconHandler handler = StatusIconNotify;
  return handler;
}

}  // namespace

bool Shell_NotifyIcon(unsigned message, const TNotifyIconData& data) {
  return Handler()(message, data);
}

TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler) {
  if (!handler) handler = StatusIconNotify;
  std::swap(Handler(), handler);
  return handler;
}

std::vector<std::uint32_t> MouseMessagesOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
      return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
      return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
      return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    case QSystemTrayIcon::Unknown:
      break;
  }
  return {};
}
