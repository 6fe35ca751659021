// The preview window: pages through the sheets of a request, shows the sheet it names, zooms and
// fits the window, prints with 印刷 and closes with キャンセル.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>
#include <string>

#include "platform/Encoding.h"
#include "platform/QtCanvas.h"
#include "preview/PreviewForm.h"
#include "preview/SheetPreview.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

// Nothing in this file reads the constant; initialising it makes the call while the program
// starts, before a test creates a widget.
const bool kWidgets = UseWidgetsTestEnvironment();

// Plain A4 landscape at 600 dpi in an installed font, measured by the Qt surface.
std::unique_ptr<TRequestSheets> Request(const TPrintOptions& options, int lines) {
  // Static because the width callback below is stored in the request and measures with this device
  // after the function has returned.
  static TQtCanvasDevice measure;
  TRequestSetting setting;
  setting.SheetWidth = 7017;
  setting.SheetHeight = 4958;
  setting.Font.Name = "IPAGothic";
  setting.Font.Size = options.FontSize;
  setting.Font.PixelsPerInch = 600;
  setting.TextWidth = [](const TFont& font, std::string_view sjis) {
    return measure.TextWidth(font, sjis);
  };
  // A fixed time instead of the clock's: a test builds the same request twice, and the two
  // pictures must agree to the pixel.
  setting.DateTimeText = "2024/03/09 23:59";
  std::string text;
  for (int i = 1; i <= lines; ++i) text += Utf8ToSjis("行 " + std::to_string(i) + "\r\n");
  return std::make_unique<TRequestSheets>(options, std::move(setting),
                                          std::vector<TRequestDocument>{{"a.txt", text}});
}

class PreviewFormTest : public testing::Test {
 protected:
  // Replaces the window of an earlier call but leaves Printed alone, so the count runs on over the
  // windows of one test.
  void Open(int lines) {
    Form = std::make_unique<TPreviewForm>(Request(Options, lines), [this] { ++Printed; });
    Form->show();
  }
  // The sheet `index` of the same request as the window would paint it at its scale.
  QImage Expected(int index) {
    // Built from Lines, not from the count given to Open, so a test has to set Lines first. The
    // scale is read from the window at the moment of the call, so the comparison also holds after
    // zooming.
    auto request = Request(Options, Lines);
    return PaintSheet(*request->Sheet(index), request->Geometry(), request->Font(), Form->Scale());
  }
  // Two QImages are equal only in the same pixel format, and a pixmap may hand back another one
  // than the painted sheet has.
  QImage Shown() { return Form->Picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

  TPrintOptions Options;
  int Lines = 0;
  int Printed = 0;
  std::unique_ptr<TPreviewForm> Form;
};

TEST_F(PreviewFormTest, PagesThroughEverySheetAndShowsTheOneItNames) {
  // Five logical pages: three sheets, the last with one page.
  Options.FontSize = 20;
  // At this font size a page takes 25 lines: 125 lines make five pages, and at two pages a sheet
  // that is 2 + 2 + 1.
  Lines = 5 * 25;
  Open(Lines);
  EXPECT_EQ(Form->CurrentSheet(), 0);
  // The total is waited for, not expected as soon as the window is shown.
  ASSERT_TRUE(WaitUntil([&] { return Form->SheetText() == "1 / 3"; }))
      << Form->SheetText().toStdString();
  EXPECT_FALSE(Form->PreviousButton->isEnabled());
  EXPECT_EQ(Shown(), Expected(0));

  Form->NextButton->click();
  Form->NextButton->click();
  EXPECT_EQ(Form->CurrentSheet(), 2);
  EXPECT_EQ(Form->SheetLabel->text(), "3 / 3");
  EXPECT_FALSE(Form->NextButton->isEnabled());
  EXPECT_EQ(Shown(), Expected(2));
  // Sheet 1 differs from sheet 2, so the match above cannot come from a picture left over from the
  // first click.
  EXPECT_NE(Shown(), Expected(1));
  // A click on the disabled button would do nothing, so the method is called directly to show that
  // it stops at the last sheet by itself.
  Form->NextSheet();
  EXPECT_EQ(Form->CurrentSheet(), 2);

  Form->PreviousButton->click();
  EXPECT_EQ(Form->CurrentSheet(), 1);
  EXPECT_EQ(Shown(), Expected(1));
}

TEST_F(PreviewFormTest, ZoomsAndFitsTheSheetToTheWindow) {
  Lines = 10;
  Open(Lines);
  ASSERT_TRUE(Form->FitsWindow());
  const QSize viewport = Form->findChild<QScrollArea*>()->viewport()->size();
  const QSize fitted = Form->Picture->pixmap().size();
  EXPECT_LE(fitted.width(), viewport.width());
  EXPECT_LE(fitted.height(), viewport.height());
  // It fills the window in one direction.
  EXPECT_TRUE(fitted.width() >= viewport.width() - 8 || fitted.height() >= viewport.height() - 8);

  const double fit = Form->Scale();
  Form->ZoomInButton->click();
  EXPECT_FALSE(Form->FitsWindow());
  EXPECT_DOUBLE_EQ(Form->Scale(), fit * 1.25);
  EXPECT_GT(Form->Picture->pixmap().width(), fitted.width());
  EXPECT_EQ(Shown(), Expected(0));
  Form->ZoomOutButton->click();
  // From fit * 1.25 the first click only goes back to the fitted size; it takes the second to get
  // a narrower picture.
  Form->ZoomOutButton->click();
  EXPECT_LT(Form->Picture->pixmap().width(), fitted.width());

  // Fitted again, it follows the window's size.
  Form->FitButton->click();
  EXPECT_DOUBLE_EQ(Form->Scale(), fit);
  Form->resize(Form->width() / 2, Form->height() / 2);
  // The new scale follows from the window's resize handling, which may need events to be processed
  // first.
  ASSERT_TRUE(WaitUntil([&] { return Form->Scale() < fit; }));
}

TEST_F(PreviewFormTest, PrintPrintsOnceAndCancelPrintsNothing) {
  Lines = 10;
  Open(Lines);
  Form->CancelButton->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Rejected);
  EXPECT_EQ(Printed, 0);

  // Printed is still 0 here, so the 1 expected below comes from this window alone.
  Open(Lines);
  Form->PrintButton->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Accepted);
  EXPECT_EQ(Printed, 1);
}

// The keys of the window, typed as a user would; each does what its button does.
TEST_F(PreviewFormTest, KeysPageZoomPrintAndCancel) {
  Options.FontSize = 20;
  Lines = 5 * 25;
  Open(Lines);
  Form->activateWindow();
  // Without an active window there may be no focus widget, and the keys typed below would have no
  // receiver.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  const auto type = [&](QKeySequence::StandardKey key) {
    // Takes the platform's first binding for the standard key, so the test names the action and
    // not a fixed key.
    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(QApplication::focusWidget(), combination.key(),
                    combination.keyboardModifiers());
  };
  type(QKeySequence::MoveToNextPage);
  type(QKeySequence::MoveToNextPage);
  EXPECT_EQ(Form->CurrentSheet(), 2);
  type(QKeySequence::MoveToPreviousPage);
  EXPECT_EQ(Form->CurrentSheet(), 1);
  EXPECT_EQ(Shown(), Expected(1));
  const double fit = Form->Scale();
  type(QKeySequence::ZoomIn);
  EXPECT_DOUBLE_EQ(Form->Scale(), fit * 1.25);
  type(QKeySequence::ZoomOut);
  EXPECT_DOUBLE_EQ(Form->Scale(), fit);
  EXPECT_EQ(Printed, 0);
  type(QKeySequence::Print);
  // No button is clicked here: the key alone has to close the window as accepted and call the
  // print callback.
  EXPECT_EQ(Form->result(), QDialog::Accepted);
  EXPECT_EQ(Printed, 1);

  Open(Lines);
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Rejected);
  // Still the one print of the first window; Escape in the second adds none.
  EXPECT_EQ(Printed, 1);
}

}  // namespace
