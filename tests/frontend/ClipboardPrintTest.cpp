/*
 * Runs the clipboard print command against a real clipboard and dialog, but with the printing and
 * the message boxes replaced by recorders. A test fills the clipboard, sets what the user does in
 * the dialog, calls Run and then looks at the recorded requests and messages. Run can be called
 * more than once in a test, and its records add up unless the test clears them. The parameterized
 * suites go through clipboards without text, typed titles, ways to cancel and the cutting of the
 * preview.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/print_clipboard.h"
#include "jobs/PrintProgress.h"
#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/SysUtils.h"
#include "settings/PrintOptions.h"
#include "tests/support/RecordedDialogs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

// Initialised before the tests run, so the environment is set up by the time a fixture creates its
// dialog.
const bool kEnvironment = UseWidgetsTestEnvironment();

constexpr const char* kNoText = "クリップボードの中身がテキストではありません";

struct TPrintCall {
  std::string Title;
  std::string Text;
};

// Counts pieces, not bytes: a two-byte character repeated 150 times gives 300 bytes. A count of
// zero gives an empty text.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The clipboard command with recorded messages and print requests; the user's part is played on the
// dialog by `User`.
class ClipboardPrintTest : public ::testing::Test {
 protected:
  // The print options are shared by the whole program. They are reset before and after each test
  // so that IgnoreConfirm, for one, does not carry over.
  void SetUp() override { PrintOptions().Reset(); }
  void TearDown() override {
    PrintOptions().Reset();
    QGuiApplication::clipboard()->clear();
  }

  void Run() {
    // Set up before the command starts, because PrintClipBoard returns only after the dialog is
    // closed. The watcher must stay alive for the whole call; with no dialog the callback does not
    // run and Showings keeps its value.
    const auto watch = WhenModal<TClipboardPrintDialog>([this](TClipboardPrintDialog& dialog) {
      ++Showings;
      ShownTitle = dialog.ClipboardTitle->text().toStdString();
      // The focus within the dialog; the window itself may not be active yet.
      TitleHasFocus = dialog.focusWidget() == dialog.ClipboardTitle;
      // Title, focus and preview are read before User acts, since typing or closing would change
      // them.
      Preview = dialog.ClipboardNakami->toPlainText().toStdString();
      User(dialog);
    });
    PrintClipBoard(Dialog, [this](const std::string& title, const std::string& text) {
      // Recorded before the possible throw, so a cancelled print still counts as a request.
      Printed.push_back({title, text});
      if (CancelledAfter) throw EPrintCancelled(*CancelledAfter);
      // The sheet count returned here is the total that the completion message shows.
      return Sheets;
    });
  }

  static void Type(TClipboardPrintDialog& dialog, const QString& title) {
    // Replaces the whole text whatever is selected, unlike key strokes, which depend on the
    // selection.
    dialog.ClipboardTitle->setText(title);
  }

  TClipboardPrintDialog Dialog;
  // Presses OK unless a test puts another action here before it calls Run.
  std::function<void(TClipboardPrintDialog&)> User = [](TClipboardPrintDialog& dialog) {
    dialog.OKBtn->click();
  };
  int Sheets = 3;
  // When set, the print is stopped with that many sheets handed over.
  std::optional<int> CancelledAfter;
  // Must stay above RecordMessages, which is initialised from it: members are constructed in the
  // order of their declaration.
  std::vector<TShownDialog> Messages;
  TScopedOverride<SetMessageDlgHandler> RecordMessages{RecordDialogs(Messages)};
  std::vector<TPrintCall> Printed;
  int Showings = 0;
  std::string ShownTitle;
  bool TitleHasFocus = false;
  std::string Preview;
};

TEST_F(ClipboardPrintTest, DialogLayout) {
  EXPECT_EQ(Dialog.windowTitle().toStdString(), "Quillmoor - clipboardの印刷");
  EXPECT_EQ(Dialog.size(), QSize(384, 179));
  EXPECT_EQ(Dialog.minimumSize(), Dialog.maximumSize());
  EXPECT_EQ(Dialog.font().family().toStdString(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(Dialog.font().pixelSize(), 12);
  EXPECT_EQ(Dialog.Label1->text().toStdString(), "タイトル");
  EXPECT_EQ(Dialog.Label2->text().toStdString(), "Clipboardの中身(の一部)");
  EXPECT_EQ(Dialog.ClipboardTitle->geometry(), QRect(8, 24, 273, 20));
  EXPECT_EQ(Dialog.ClipboardNakami->geometry(), QRect(8, 72, 273, 97));
  EXPECT_EQ(Dialog.OKBtn->geometry(), QRect(292, 24, 85, 25));
  EXPECT_EQ(Dialog.CancelBtn->geometry(), QRect(292, 54, 85, 25));
  EXPECT_EQ(Dialog.CancelBtn->text().toStdString(), "Cancel");
  EXPECT_TRUE(Dialog.OKBtn->isDefault());
  EXPECT_TRUE(Dialog.ClipboardNakami->isReadOnly());
  // Tests the tab bit alone, so a preview that takes the focus by a click would still pass.
  EXPECT_FALSE(Dialog.ClipboardNakami->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(Dialog.ClipboardNakami->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Dialog.ClipboardNakami->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Tab order: title, OK, Cancel, and round again.
  EXPECT_EQ(Dialog.ClipboardTitle->nextInFocusChain(), Dialog.OKBtn);
  EXPECT_EQ(Dialog.OKBtn->nextInFocusChain(), Dialog.CancelBtn);
}

// A stopped print: the cancel message in place of the total, unless messages are turned off.
TEST_F(ClipboardPrintTest, AStoppedPrintTellsTheSheetsHandedOver) {
  QGuiApplication::clipboard()->setText("text");
  CancelledAfter = 2;
  for (const bool ignoreConfirm : {false, true}) {
    SCOPED_TRACE(ignoreConfirm);
    PrintOptions().IgnoreConfirm = ignoreConfirm;
    // Cleared for each turn, so that the message of the first run is not counted in the second,
    // where none may appear.
    Messages.clear();
    Run();
    if (ignoreConfirm) {
      EXPECT_TRUE(Messages.empty());
    } else {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Messages[0].Text, PrintCancelledText(2));
      EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtInformation);
    }
  }
  // Not cleared between the turns: each of the two runs made one request before it was stopped,
  // with or without a message.
  EXPECT_EQ(Printed.size(), 2u);
}

// Fill is a function and not a ready value because the case table is built before the tests run,
// while the clipboard must be filled inside the test.
struct NoTextCase {
  const char* Name;
  std::function<void()> Fill;
};

class ClipboardWithoutTextTest : public ClipboardPrintTest,
                                 public ::testing::WithParamInterface<NoTextCase> {};

TEST_P(ClipboardWithoutTextTest, ShowsTheErrorAndPrintsNothing) {
  GetParam().Fill();
  Run();
  // The text is checked before the dialog opens, so the user sees only the error.
  EXPECT_EQ(Showings, 0);
  EXPECT_TRUE(Printed.empty());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, kNoText);
  EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(Messages[0].Buttons, mbOK);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ClipboardWithoutTextTest,
    ::testing::Values(NoTextCase{"Picture",
                                 [] {
                                   QImage picture(8, 8, QImage::Format_RGB32);
                                   picture.fill(Qt::red);
                                   QGuiApplication::clipboard()->setImage(picture);
                                 }},
                      NoTextCase{"Nothing", [] { QGuiApplication::clipboard()->clear(); }},
                      NoTextCase{"OtherFormat",
                                 [] {
                                   // The clipboard takes ownership of this object, so the test
                                   // does not delete it.
                                   auto* data = new QMimeData;
                                   data->setData("application/octet-stream", "\x01\x02");
                                   QGuiApplication::clipboard()->setMimeData(data);
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClipboardPrintTest, TextPrintsWholeUnderTheTitleWithTheCompletionMessage) {
  // 300 digits come first, so the preview limit of 200 falls among single-byte characters and the
  // expected preview is simply the first 20 repeats. The characters after the line break show that
  // printing is not cut: the two kanji become four bytes, and the emoji has no code there and
  // becomes the geta mark.
  const std::string text = Repeat("0123456789", 30) + "\n漢字 😀";
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  Run();
  EXPECT_EQ(Showings, 1);
  EXPECT_EQ(ShownTitle, "clipboard");
  EXPECT_TRUE(TitleHasFocus);
  EXPECT_EQ(Preview, text.substr(0, 200));
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Title, "clipboard");
  // Converted at the boundary: the whole text, with the geta mark for what code page 932 lacks.
  EXPECT_EQ(Printed[0].Text,
            Repeat("0123456789", 30) + "\n\x8a\xbf\x8e\x9a " + std::string(kGetaMark));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, "印刷処理が終了しました\r\n\r\nトータル枚数 3");
  EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(Messages[0].Buttons, mbOK);
}

// Typed is what goes into the field, Printed the bytes the print function must get: three kanji,
// for example, arrive as six bytes.
struct TitleCase {
  const char* Name;
  QString Typed;
  std::string Printed;  // Shift_JIS
};

class ClipboardTitleTest : public ClipboardPrintTest,
                           public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ClipboardTitleTest, PrintsUnderTheTypedTitle) {
  QGuiApplication::clipboard()->setText("text");
  User = [](TClipboardPrintDialog& dialog) {
    Type(dialog, GetParam().Typed);
    // The key goes to the title field, not to the button, which shows that Enter confirms while
    // the user is still typing.
    QTest::keyClick(dialog.ClipboardTitle, Qt::Key_Return);
  };
  Run();
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Title, GetParam().Printed);
  EXPECT_EQ(Printed[0].Text, "text");
}

INSTANTIATE_TEST_SUITE_P(Titles, ClipboardTitleTest,
                         ::testing::Values(TitleCase{"Empty", "", ""},
                                           TitleCase{"Japanese", "報告書",
                                                     "\x95\xf1\x8d\x90\x8f\x91"},
                                           TitleCase{"Ascii", "notes", "notes"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClipboardPrintTest, TitleIsResetOnEveryShowing) {
  QGuiApplication::clipboard()->setText("text");
  User = [](TClipboardPrintDialog& dialog) {
    Type(dialog, "earlier");
    // Moves the focus away from the title, so that the second showing has to bring it back. Both
    // runs use the same dialog object, and leftovers of the first would show.
    dialog.CancelBtn->setFocus();
    dialog.CancelBtn->click();
  };
  Run();
  User = [](TClipboardPrintDialog& dialog) { dialog.OKBtn->click(); };
  Run();
  EXPECT_EQ(Showings, 2);
  EXPECT_EQ(ShownTitle, "clipboard");
  EXPECT_TRUE(TitleHasFocus);
  // One request from two showings: the cancelled run added none.
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Title, "clipboard");
}

TEST_F(ClipboardPrintTest, TypingReplacesTheOfferedTitle) {
  QGuiApplication::clipboard()->setText("text");
  User = [](TClipboardPrintDialog& dialog) {
    // Key strokes in a line edit replace only what is selected. With the offered title unselected
    // the letters would join it, and the result would not be "memo" alone.
    QTest::keyClicks(dialog.ClipboardTitle, "memo");
    dialog.OKBtn->click();
  };
  Run();
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Title, "memo");
}

struct CancelCase {
  const char* Name;
  std::function<void(TClipboardPrintDialog&)> Cancel;
};

class ClipboardCancelTest : public ClipboardPrintTest,
                            public ::testing::WithParamInterface<CancelCase> {};

// A cancel is quiet: unlike a print stopped on its way, it brings no message at all.
TEST_P(ClipboardCancelTest, PrintsNothingAndSaysNothing) {
  QGuiApplication::clipboard()->setText("text");
  User = GetParam().Cancel;
  Run();
  EXPECT_EQ(Showings, 1);
  EXPECT_TRUE(Printed.empty());
  EXPECT_TRUE(Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClipboardCancelTest,
    ::testing::Values(
        CancelCase{"Button", [](TClipboardPrintDialog& dialog) { dialog.CancelBtn->click(); }},
        CancelCase{"Escape",
                   [](TClipboardPrintDialog& dialog) {
                     QTest::keyClick(dialog.ClipboardTitle, Qt::Key_Escape);
                   }},
        CancelCase{"CloseBox", [](TClipboardPrintDialog& dialog) { dialog.close(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClipboardPrintTest, IgnoreConfirmPrintsWithoutTheCompletionMessage) {
  PrintOptions().IgnoreConfirm = true;
  QGuiApplication::clipboard()->setText("text");
  Run();
  EXPECT_EQ(Printed.size(), 1u);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ClipboardPrintTest, FailedPrintShowsNoCompletionMessage) {
  QGuiApplication::clipboard()->setText("text");
  // Calls the command directly because the print function in Run can only return or report a
  // cancel. Here it throws a printer error, which must pass through PrintClipBoard to the caller;
  // only a cancelled print is turned into a message.
  const auto watch = WhenModal<TClipboardPrintDialog>(
      [](TClipboardPrintDialog& dialog) { dialog.OKBtn->click(); });
  EXPECT_THROW(
      PrintClipBoard(
          Dialog, [](const std::string&, const std::string&) -> int { throw EPrinter("印刷中"); }),
      EPrinter);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ClipboardPrintTest, LineBreaksShowAsLines) {
  // Three kinds of line break in one text. The preview turns each into a single line feed, while
  // the printed text keeps them exactly as they were.
  QGuiApplication::clipboard()->setText("one\r\ntwo\nthree\rfour");
  Run();
  EXPECT_EQ(Preview, "one\ntwo\nthree\nfour");
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Text, "one\r\ntwo\nthree\rfour");
}

struct PreviewCase {
  const char* Name;
  std::string Sjis;
  std::string Utf8;
};

class ClipboardPreviewTest : public ::testing::TestWithParam<PreviewCase> {};

// The limit counts Shift_JIS bytes, not characters, and a character that would cross it is left
// out whole. With "a" and two-byte characters, 1 + 99 * 2 = 199 bytes fit; the next character
// would need bytes 200 and 201, so the preview ends after 199. Half-width kana take one byte each,
// so 200 of them fit although their UTF-8 text is longer.
TEST_P(ClipboardPreviewTest, FirstTwoHundredBytesInWholeCharacters) {
  EXPECT_EQ(ClipboardPreview(GetParam().Sjis), GetParam().Utf8);
}

// "あ" is 0x82 0xA0 in Shift_JIS; half-width katakana "ｱ" is the single byte 0xB1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardPreviewTest,
    ::testing::Values(
        PreviewCase{"Short", "abc", "abc"}, PreviewCase{"Empty", "", ""},
        PreviewCase{"Ascii", std::string(250, 'x'), std::string(200, 'x')},
        PreviewCase{"ExactlyTwoHundred", std::string(200, 'y'), std::string(200, 'y')},
        PreviewCase{"DoubleByteEven", Repeat("\x82\xa0", 150), Repeat("あ", 100)},
        PreviewCase{"CutInsideACharacter", "a" + Repeat("\x82\xa0", 150), "a" + Repeat("あ", 99)},
        PreviewCase{"HalfWidthKana", Repeat("\xb1", 201), Repeat("ｱ", 200)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PrintCompletionTextTest, FirstLineEmptyLineAndTheCount) {
  EXPECT_EQ(PrintCompletionText(12), "印刷処理が終了しました\r\n\r\nトータル枚数 12");
  // Zero gets the same text as any other count.
  EXPECT_EQ(PrintCompletionText(0), "印刷処理が終了しました\r\n\r\nトータル枚数 0");
}

}  // namespace
