/*
 * Shows the about box and checks its fixed layout and texts, then clicks its labels and closes it.
 * The browser fixture gives each test its own folders, so a click on the link can be pointed at a
 * script that records its arguments. Error boxes are collected as text, which lets a test tell a
 * failed start from a quiet one.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "frontend/about.h"
#include "platform/WidgetsDialogs.h"
#include "tests/frontend/BrowserFixture.h"
#include "tests/support/ScopedOverride.h"

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();

// The about box, shown, with the error box recorded.
class AboutBoxTest : public TBrowserFixture {
 public:
  void SetUp() override {
    Box.show();
    // A fatal failure here makes googletest skip the test body, so no click goes to a window that
    // never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
  }

  static void Click(QWidget* label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); }

  TAboutBox Box;
  std::vector<std::string> Errors;
  // Declared after Errors and so destroyed before it: the vector outlives the handler that writes
  // to it.
  TScopedOverride<SetErrorBoxHandler> RecordErrors{
      [this](const std::string& text) { Errors.push_back(text); }};
};

TEST_F(AboutBoxTest, ShowsTheProductAndTheMakersAddresses) {
  EXPECT_EQ(Box.windowTitle().toStdString(), "バージョン情報");
  EXPECT_EQ(Box.size(), QSize(314, 182));
  // Equal limits keep the user from resizing the box.
  EXPECT_EQ(Box.minimumSize(), Box.maximumSize());
  EXPECT_EQ(Box.font().family().toStdString(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(Box.font().pixelSize(), 12);
  EXPECT_EQ(Box.Panel1->geometry(), QRect(8, 8, 297, 129));
  EXPECT_EQ(Box.ProductName->text().toStdString(), "Quillmoor");
  EXPECT_EQ(Box.Version->text().toStdString(), "Version 1.942");
  EXPECT_EQ(Box.Copyright->text().toStdString(), "Copyright (C) 2026 Quillmoor developers");
  EXPECT_EQ(Box.Label3->text().toStdString(), "MyPage");
  EXPECT_EQ(Box.URL->text().toStdString(), "https://www.quillmoor.org/");
  EXPECT_EQ(Box.Label2->text().toStdString(), "E-Mail");
  EXPECT_EQ(Box.mailto->text().toStdString(), "support@quillmoor.org");
  EXPECT_EQ(Box.OKButton->geometry(), QRect(119, 148, 75, 25));
  EXPECT_TRUE(Box.OKButton->isDefault());
  // Every text shows whole.
  for (QLabel* label : Box.findChildren<QLabel*>())
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->objectName().toStdString();

  // The link looks like one; the mail address does not.
  EXPECT_TRUE(Box.URL->font().underline());
  EXPECT_EQ(Box.URL->palette().color(Box.URL->foregroundRole()), QColor(0, 0, 255));
  EXPECT_EQ(Box.URL->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(Box.mailto->font().underline());
  EXPECT_EQ(Box.mailto->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Box.URL->font().pixelSize(), 12);

  // The program's picture, its green background cut away.
  const QImage icon = Box.ProgramIcon->pixmap().toImage();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
}

TEST_F(AboutBoxTest, LinkWithoutABrowserShowsTheErrorBoxAndTheBoxStaysOpen) {
  Click(Box.URL);
  EXPECT_EQ(Errors, std::vector<std::string>{"Das angegebene Browserprogramm exitiert nicht!"});
  EXPECT_TRUE(Box.isVisible());
}

TEST_F(AboutBoxTest, LinkOpensTheAddressInTheBrowser) {
  DefaultBrowser = Browser("browser");
  Click(Box.URL);
  // The script runs as a process of its own, so ArgumentsOf waits for its record; it drops the
  // leading count and leaves the address as the single argument.
  EXPECT_EQ(ArgumentsOf("browser"), std::vector<std::string>{"https://www.quillmoor.org/"});
  EXPECT_TRUE(Errors.empty());
}

TEST_F(AboutBoxTest, MailAddressDoesNothing) {
  Click(Box.mailto);
  Click(Box.ProductName);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(AboutBoxTest, OkAndEnterClose) {
  Box.OKButton->click();
  EXPECT_FALSE(Box.isVisible());
  EXPECT_EQ(Box.result(), QDialog::Accepted);
  Box.show();
  // The click has closed the box, hence the second show. Enter is sent to the dialog itself and
  // reaches OK as the default button.
  QTest::keyClick(&Box, Qt::Key_Return);
  EXPECT_FALSE(Box.isVisible());
}

}  // namespace
