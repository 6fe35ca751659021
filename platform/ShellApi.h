// The shell's services: notification-area icons, reached through Qt's status-icon service
// (QSystemTrayIcon) and replaceable so that tests can stand in for the notification area; the
// programs the desktop associates with a file's type or with web pages, after the freedesktop.org
// rules (mimeapps.list, the desktop entries and their caches, the BROWSER variable); starting a
// program.
#pragma once

#include <QIcon>
#include <QSystemTrayIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"

inline constexpr unsigned NIM_ADD = 0;
inline constexpr unsigned NIM_MODIFY = 1;
inline constexpr unsigned NIM_DELETE = 2;

inline constexpr unsigned NIF_MESSAGE = 1;
inline constexpr unsigned NIF_ICON = 2;
inline constexpr unsigned NIF_TIP = 4;

// The mouse messages an icon reports to its window.
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x208;

struct TNotifyIconData {
  unsigned uID = 0;
  unsigned uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  // Receives the icon's mouse messages: Msg = uCallbackMessage, WParam = uID, LParam = the mouse
  // message.
  std::function<void(TMessage&)> hWnd;
  QIcon hIcon;
  // UTF-8; shown only when uFlags holds NIF_TIP, on add and on modify alike, so that a modify
  // without it clears the tooltip.
  std::string szTip;
};

// NIM_ADD, NIM_MODIFY or NIM_DELETE for the icon `data.uID`. False when the notification area
// refuses: there is none, an added id is already there, or a modified or deleted one is not.
bool Shell_NotifyIcon(unsigned message, const TNotifyIconData& data);

using TShellNotifyIconHandler = std::function<bool(unsigned message, const TNotifyIconData& data)>;
// Installs the implementation behind Shell_NotifyIcon and returns the previous one; an empty
// handler restores the status-icon one.
TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler);

// The mouse messages that an activation of a status icon stands for. The service reports a press
// as a whole click (down and up) and nothing about moves or separate releases; a double click
// comes after the click of its first and of its second press.
std::vector<std::uint32_t> MouseMessagesOf(QSystemTrayIcon::ActivationReason reason);

// The full path of the program the desktop associates with the type of the existing file
// `fileName`: the users' and the system's default applications, then the applications that say
// they handle the type. "" when there is none or no such file.
std::string FindExecutable(const std::string& fileName);
// The full path of the program that opens web pages: the association of web addresses, else of
// HTML pages, else the first installed program of the BROWSER list ("firefox:lynx"). "" for none.
std::string FindWebBrowser();
// Starts `program` with `arguments` (UTF-8), without a shell, and returns at once. False when it
// cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);
