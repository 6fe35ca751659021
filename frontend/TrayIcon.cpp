/*
 * Registers icons with the notification area and turns the mouse messages that come back into
 * events or pop-up menus. The setters change an icon's state and pass it on through
 * UpdateNotifyIcon; messages travel the other way, through the shared callback window, which finds
 * the icon by its id in the list of live icons. A left release may start a TSingleClick wait, and
 * ClickPending, toggled by releases and set by a double click, decides whether OnClick fires when
 * the wait ends.
 */
#include "frontend/TrayIcon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr const char* kCannotRegister = "タスクトレイにアイコンを登録できません。";
constexpr std::size_t kMaxTipHelp = 62;

// The live icons in order of creation.
std::vector<TTrayIcon*>& TrayIconList() {
  static std::vector<TTrayIcon*> list;
  return list;
}

TSingleClickTimer& SingleClickTimer() {
  static TSingleClickTimer timer;
  return timer;
}

QPointer<TCallbackWindow>& Window() {
  static QPointer<TCallbackWindow> window;
  return window;
}

TCallbackWindow& CallbackWindowOf(QObject* owner) {
  // The pointer turns null when the owner destroys the window, and the next call then makes a new
  // one under its own owner.
  if (!Window()) Window() = new TCallbackWindow(owner ? owner : QCoreApplication::instance());
  return *Window();
}

// The first `count` characters of UTF-8 `text`; a character is never split.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and are not counted. With a count of 2, "aあb" is
    // cut at byte 4, where the third character starts, leaving "aあ".
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

TCallbackWindow* CallbackWindow() {
  return Window();
}

TSingleClickTimer SetSingleClickTimer(TSingleClickTimer timer) {
  return std::exchange(SingleClickTimer(), std::move(timer));
}

TSingleClick::TSingleClick(QObject& context, std::function<void()> onTerminate)
    : QObject(&context) {
  const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
  auto done = [this, onTerminate = std::move(onTerminate)] {
    // Deletion is only scheduled here, so the completion still runs on a live waiter, and one that
    // raises cannot leave the waiter behind.
    deleteLater();
    onTerminate();
  };
  if (SingleClickTimer())
    SingleClickTimer()(*this, wait, std::move(done));
  else
    QTimer::singleShot(wait, Qt::PreciseTimer, this, std::move(done));
}

void TCallbackWindow::WndProc(TMessage& message) {
  if (message.Msg == WM_TRAYICON) TrayIconMessage(message);
}

void TCallbackWindow::TrayIconMessage(TMessage& message) {
  const auto& list = TrayIconList();
  const auto found = std::find_if(list.begin(), list.end(), [&](const TTrayIcon* icon) {
    return static_cast<std::uintptr_t>(icon->FIconId) == message.WParam;
  });
  if (found == list.end()) return;
  TTrayIcon* icon = *found;
  CurrentIcon = icon;
  if (!icon->FEnabled) return;
  const QPoint at = QCursor::pos();
  const int X = at.x();
  const int Y = at.y();
  switch (message.LParam) {
    case WM_MOUSEMOVE:
      if (icon->OnMouseMove) icon->OnMouseMove(icon, 0, X, Y);
      break;
    case WM_LBUTTONDOWN:
      // An automatic menu takes the place of OnMouseDown: one press never does both.
      if (icon->LBPopupMenu && icon->AutoPopup)
        icon->Popup(icon->LBPopupMenu, X, Y);
      else if (icon->OnMouseDown)
        icon->OnMouseDown(icon, TMouseButton::mbLeft, ssLeft, X, Y);
      break;
    case WM_LBUTTONUP:
      if (icon->OnMouseUp) {
        icon->OnMouseUp(icon, TMouseButton::mbLeft, ssLeft, X, Y);
      } else if (icon->OnClick) {
        // The first release waits for a second one; a second release before the wait ends (or
        // after a double click) cancels the click.
        icon->ClickPending = !icon->ClickPending;
        if (icon->ClickPending) new TSingleClick(*this, [this] { SingleClickDone(); });
      } else {
        icon->ClickPending = false;
      }
      break;
    case WM_LBUTTONDBLCLK:
      // The usual order is press, release, double click, release. The first release sets the flag
      // and starts the wait, this line sets it again, and the second release toggles it off, so
      // the wait ends without OnClick.
      icon->ClickPending = true;
      if (icon->OnDblClick) icon->OnDblClick(icon);
      break;
    case WM_RBUTTONDOWN:
      if (icon->RBPopupMenu && icon->AutoPopup)
        icon->Popup(icon->RBPopupMenu, X, Y);
      else if (icon->OnMouseDown)
        icon->OnMouseDown(icon, TMouseButton::mbRight, ssRight, X, Y);
      break;
    case WM_RBUTTONUP:
      if (icon->OnMouseUp) icon->OnMouseUp(icon, TMouseButton::mbRight, ssRight, X, Y);
      break;
    case WM_MBUTTONDOWN:
      if (icon->OnMouseDown) icon->OnMouseDown(icon, TMouseButton::mbMiddle, ssMiddle, X, Y);
      break;
    case WM_MBUTTONUP:
      if (icon->OnMouseUp) icon->OnMouseUp(icon, TMouseButton::mbMiddle, ssMiddle, X, Y);
      break;
    default:
      break;
  }
}

void TCallbackWindow::SingleClickDone() {
  TTrayIcon* icon = CurrentIcon;
  if (!icon) return;
  // Cleared before the event, which may destroy the icon or raise.
  const bool pending = icon->ClickPending;
  icon->ClickPending = false;
  if (pending && icon->OnClick) icon->OnClick(icon);
}

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner) {
  auto& list = TrayIconList();
  // Ids grow along the list, so one more than the last is unique among the live icons: with 1, 2
  // and 3 alive and 2 destroyed, the next is 4.
  FIconId = list.empty() ? 1 : list.back()->FIconId + 1;
  // Raised before the icon enters the list: the destructor of an object whose constructor raised
  // does not run and could not take it out.
  if (list.size() >= kMaxTrayIcons) throw EOutOfMemory(kCannotRegister);
  list.push_back(this);
  CallbackWindowOf(owner);
  NotifyData.uID = FIconId;
  NotifyData.uCallbackMessage = WM_TRAYICON;
}

TTrayIcon::~TTrayIcon() {
  if (Added) UpdateNotifyIcon(TNotifyAction::Delete);
  auto& list = TrayIconList();
  list.erase(std::find(list.begin(), list.end(), this));
}

void TTrayIcon::SetAnimateRate(int rate) {
  if (rate != FAnimateRate) FAnimateRate = std::max(rate, 100);
}

void TTrayIcon::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (!enabled) ClickPending = false;
}

void TTrayIcon::SetIcon(const QIcon* icon) {
  if (icon == &FIcon) return;
  if (icon) {
    // A hidden icon only stores the new picture here; it is sent when SetVisible adds the icon.
    FIcon = *icon;
    IconChanged();
  } else {
    FIcon = QIcon();
    SetVisible(false);
  }
}

void TTrayIcon::SetTipHelp(const std::string& tip) {
  const std::string kept = FirstCharacters(tip, kMaxTipHelp);
  if (kept == FTipHelp) return;
  FTipHelp = kept;
  if (Added) UpdateNotifyIcon(TNotifyAction::Modify);
}

void TTrayIcon::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible && !FIcon.isNull();
  if (FVisible)
    UpdateNotifyIcon(TNotifyAction::Add);
  else if (Added)
    UpdateNotifyIcon(TNotifyAction::Delete);
}

void TTrayIcon::IconChanged() {
  if (Added) UpdateNotifyIcon(TNotifyAction::Modify);
}

void TTrayIcon::UpdateNotifyIcon(TNotifyAction action) {
  NotifyData.hIcon = FIcon;
  NotifyData.szTip = FTipHelp;
  NotifyData.uFlags = NIF_MESSAGE | NIF_ICON | (FTipHelp.empty() ? 0 : NIF_TIP);
  switch (action) {
    case TNotifyAction::Add:
      if (!FVisible) return;
      // The window is held weakly: it can go with its owner while the icon stays registered, and
      // messages are then dropped.
      NotifyData.hWnd =
          [window = QPointer<TCallbackWindow>(&CallbackWindowOf(parent()))](TMessage& message) {
            if (window) window->WndProc(message);
          };
      if (!Shell_NotifyIcon(NIM_ADD, NotifyData)) throw EOutOfMemory(kCannotRegister);
      // Set only after the notification area accepted the icon; later changes, removal and the
      // destructor go by this flag.
      Added = true;
      break;
    case TNotifyAction::Modify:
      if (!Shell_NotifyIcon(NIM_MODIFY, NotifyData)) throw EOutOfMemory(kCannotRegister);
      break;
    case TNotifyAction::Delete:
      // The result is ignored, since the destructor comes this way and raising there would end the
      // program.
      Shell_NotifyIcon(NIM_DELETE, NotifyData);
      Added = false;
      break;
  }
}

void TTrayIcon::Popup(QPointer<QMenu> menu, int X, int Y) {
  if (auto* form = qobject_cast<QWidget*>(parent())) {
    form->window()->raise();
    form->window()->activateWindow();
    Application().ProcessMessages();
  }
  // The messages processed above may have destroyed the menu; the QPointer is then null and
  // nothing opens.
  if (menu) menu->popup(QPoint(X, Y));
}
