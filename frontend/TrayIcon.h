// TTrayIcon: an icon with a tooltip in the notification area, whose mouse messages become events
// and pop-up menus. All icons share one TCallbackWindow, which receives the messages; TSingleClick
// tells a single click from the first click of a double click.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ShellApi.h"

class QMenu;
class TTrayIcon;

// The message an icon's mouse messages arrive with: WParam is the icon's id, LParam the mouse
// message.
inline constexpr std::uint32_t WM_TRAYICON = 0x400 + 200;

// At most this many icons live at once; each has an id from 1 up.
inline constexpr std::size_t kMaxTrayIcons = 100;

class TCallbackWindow : public QObject {
 public:
  explicit TCallbackWindow(QObject* owner) : QObject(owner) {}

  // Receives the messages of every icon.
  void WndProc(TMessage& message);
  // Runs when a TSingleClick waiter ends: the pending click of the current icon fires OnClick.
  void SingleClickDone();

  // The icon that received the last message; cleared when that icon is destroyed.
  QPointer<TTrayIcon> CurrentIcon;

 private:
  void TrayIconMessage(TMessage& message);
};

// Waits the double-click time plus 50 ms, then runs its completion and frees itself. It waits on
// the user-interface thread's timer: the program has that one thread.
class TSingleClick : public QObject {
 public:
  // Starts waiting at once. Ends with `context`, and then runs nothing.
  TSingleClick(QObject& context, std::function<void()> onTerminate);
};

// Starts the wait of a TSingleClick: `done` is to run `ms` milliseconds later, unless `waiter` has
// been destroyed by then.
using TSingleClickTimer = std::function<void(QObject& waiter, int ms, std::function<void()> done)>;
// Replaces the timer TSingleClick waits on (tests end waits without sitting them out); an empty
// one puts back the user-interface thread's timer. Returns the one replaced.
TSingleClickTimer SetSingleClickTimer(TSingleClickTimer timer);

// The window shared by all icons; created by the first icon with that icon's owner as its owner.
TCallbackWindow* CallbackWindow();

class TTrayIcon : public QObject {
 public:
  // Raises EOutOfMemory "タスクトレイにアイコンを登録できません。" when kMaxTrayIcons icons live.
  explicit TTrayIcon(QObject* owner);
  // Removes the icon from the notification area if it is there.
  ~TTrayIcon() override;

  // Kept for an icon animation, which nothing runs: the icon shown is always Icon.
  QList<QIcon> AnimateIcons;
  int AnimateRate() const { return FAnimateRate; }
  // A new value is stored as at least 100.
  void SetAnimateRate(int rate);

  // Whether a press opens the button's pop-up menu.
  bool AutoPopup = true;
  QPointer<QMenu> LBPopupMenu;
  QPointer<QMenu> RBPopupMenu;

  bool Enabled() const { return FEnabled; }
  // False ignores every mouse message and drops a pending click.
  void SetEnabled(bool enabled);

  const QIcon& Icon() const { return FIcon; }
  // Copies `icon` into the owned icon and shows it; null empties the icon and hides it.
  void SetIcon(const QIcon* icon);

  const std::string& TipHelp() const { return FTipHelp; }
  // Keeps the first 62 characters.
  void SetTipHelp(const std::string& tip);

  bool Visible() const { return FVisible; }
  // Adds the icon to the notification area or removes it; stays false while Icon is empty. Raises
  // EOutOfMemory "タスクトレイにアイコンを登録できません。" when the notification area refuses.
  void SetVisible(bool visible);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

  int IconId() const { return FIconId; }

 private:
  friend class TCallbackWindow;
  enum class TNotifyAction { Add, Modify, Delete };

  void UpdateNotifyIcon(TNotifyAction action);
  void IconChanged();
  // Brings the owning form to the front and opens `menu` at X, Y.
  void Popup(QPointer<QMenu> menu, int X, int Y);

  int FIconId = 0;
  int FAnimateRate = 500;
  bool FEnabled = true;
  QIcon FIcon;
  std::string FTipHelp = "TipHelp";
  bool FVisible = false;
  bool Added = false;
  bool ClickPending = false;
  TNotifyIconData NotifyData;
};
