/*
 * Turns small letter pictures into images and checks which pixels become a window's shape.
 * ShapeRuns gives the row runs of pixels that differ from the transparent colour, and TFormRgn
 * sets them as the form's mask when ApplyRegion is called. The fixtures share one form and one
 * TFormRgn; the mouse fixture also shows the form, because its presses go through the real window.
 * The last test applies the same run logic to the resource pictures.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QRegion>
#include <QWindow>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "frontend/FormRgn.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/WidgetsTestEnvironment.h"

// The resource file's initialiser has a name outside any namespace.
static void LoadPictures() {
  // Needed when the resources are linked in from a static library, where nothing else may pull in
  // their registration. It has to run before a ":/" path is opened.
  Q_INIT_RESOURCE(frontend);
}

namespace {

// Called for its effect; the value is not read. As a namespace-scope constant it is initialised
// before the tests run, and so before a fixture constructs its QWidget.
const bool kEnvironment = UseWidgetsTestEnvironment();

// A picture from rows of letters: G green (clLime), K black, W white, R red.
QImage Picture(const std::vector<std::string>& rows) {
  // The width comes from the first row, so there must be at least one row and no row may be
  // shorter than the first. A new QImage is not cleared: a letter without a case below would leave
  // its pixel undefined.
  QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
               QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      switch (rows[y][x]) {
        case 'G':
          image.setPixel(x, y, qRgb(0, 255, 0));
          break;
        case 'K':
          image.setPixel(x, y, qRgb(0, 0, 0));
          break;
        case 'W':
          image.setPixel(x, y, qRgb(255, 255, 255));
          break;
        case 'R':
          image.setPixel(x, y, qRgb(255, 0, 0));
          break;
      }
    }
  }
  return image;
}

TEST(ShapeRunsTest, MaximalRunsRowByRow) {
  struct Case {
    const char* Name;
    std::vector<std::string> Rows;
    TColor Transparent;
    std::vector<QRect> Runs;
  };
  // QRect takes x, y, width and height, so "WGGRW" gives column 0 with width 1 and columns 3 to 4
  // with width 2. TColor keeps red in its low byte, unlike qRgb, which is why 0x0000FF has to
  // match the R pixels.
  const Case cases[] = {
      {"runs touching both edges", {"WGGRW"}, clLime, {QRect(0, 0, 1, 1), QRect(3, 0, 2, 1)}},
      {"one run across the row", {"GWRWG"}, clLime, {QRect(1, 0, 3, 1)}},
      {"top and bottom rows",
       {"WWG", "GGG", "GRW"},
       clLime,
       {QRect(0, 0, 2, 1), QRect(1, 2, 2, 1)}},
      {"all transparent", {"GG", "GG"}, clLime, {}},
      {"no transparent pixel", {"WR", "RW"}, clLime, {QRect(0, 0, 2, 1), QRect(0, 1, 2, 1)}},
      {"black is the default", {"KWK", "KKK"}, clBlack, {QRect(1, 0, 1, 1)}},
      {"red is 0x0000FF", {"RWR"}, 0x0000FF, {QRect(1, 0, 1, 1)}},
      {"a system colour matches no pixel", {"KG"}, clBtnFace, {QRect(0, 0, 2, 1)}},
  };
  for (const Case& c : cases) {
    const QImage picture = Picture(c.Rows);
    EXPECT_EQ(ShapeRuns(picture, picture.size(), c.Transparent, QPoint()), c.Runs) << c.Name;
  }
}

// In the 3 by 3 area, row 0 joins its W at column 1 to the outside column 2, row 1 is split by its
// G at column 1, and row 2 lies wholly outside, giving one run of width 3.
TEST(ShapeRunsTest, OffsetAndPixelsOutsideThePicture) {
  const QImage picture = Picture({"GW", "WG"});
  EXPECT_EQ(ShapeRuns(picture, picture.size(), clLime, QPoint(10, 20)),
            (std::vector<QRect>{QRect(11, 20, 1, 1), QRect(10, 21, 1, 1)}));
  // An area wider and higher than the picture: what lies outside belongs to the shape.
  EXPECT_EQ(ShapeRuns(picture, QSize(3, 3), clLime, QPoint()),
            (std::vector<QRect>{QRect(1, 0, 2, 1), QRect(0, 1, 1, 1), QRect(2, 1, 1, 1),
                                QRect(0, 2, 3, 1)}));
}

class FormRgnTest : public testing::Test {
 protected:
  // Form must stay declared before Rgn, which is built on it. Members are destroyed in reverse
  // order, so Rgn goes while its form still exists.
  QWidget Form;
  TFormRgn Rgn{Form};

  // Builds on ShapeRuns itself, so it shows only that the mask agrees with the runs. Whether the
  // runs are right is settled by ShapeRunsTest and by the masks written out by hand.
  QRegion Expected(const QImage& picture, TColor transparent, QPoint offset = QPoint()) {
    QRegion region;
    for (const QRect& run : ShapeRuns(picture, picture.size(), transparent, offset)) region += run;
    return region;
  }
};

// Neither a new picture nor a new TransparentColor touches the mask until the next ApplyRegion.
// SetPicture does resize the control at once.
TEST_F(FormRgnTest, ShapeChangesOnlyOnApplyRegion) {
  const QImage picture = Picture({"GKW", "KGG", "WWK"});
  Rgn.SetPicture(picture);
  EXPECT_EQ(Rgn.size(), QSize(3, 3));
  EXPECT_TRUE(Form.mask().isEmpty());

  Rgn.ApplyRegion();  // black, the default, is cut away
  EXPECT_EQ(Form.mask(), Expected(picture, clBlack));

  Rgn.TransparentColor = clLime;
  EXPECT_EQ(Form.mask(), Expected(picture, clBlack));
  Rgn.ApplyRegion();
  EXPECT_EQ(Form.mask(), Expected(picture, clLime));

  const QImage other = Picture({"WW", "GG"});
  Rgn.SetPicture(other);
  EXPECT_EQ(Form.mask(), Expected(picture, clLime));
  Rgn.ApplyRegion();
  EXPECT_EQ(Form.mask(), QRegion(0, 0, 2, 1));
}

TEST_F(FormRgnTest, ShapeFollowsThePicturesPlaceInTheParent) {
  Form.resize(60, 40);
  Rgn.move(10, 20);
  Rgn.TransparentColor = clLime;
  const QImage picture = Picture({"GWG", "WWW"});
  Rgn.SetPicture(picture);
  Rgn.ApplyRegion();
  // The W at column 1 of row 0 lands at 10 + 1, 20 + 0. Row 1 is all shape and covers x 10 to 12
  // at y 21.
  EXPECT_EQ(Form.mask(), QRegion(11, 20, 1, 1) + QRegion(10, 21, 3, 1));
}

TEST_F(FormRgnTest, AllTransparentPictureCutsTheWholeWindowAway) {
  Rgn.TransparentColor = clLime;
  Rgn.SetPicture(Picture({"GG", "GG"}));
  Form.resize(Rgn.size());
  Rgn.ApplyRegion();
  // An empty mask would mean no mask at all.
  EXPECT_FALSE(Form.mask().isEmpty());
  // The mask therefore has to hold some area that lies outside the form's rectangle.
  EXPECT_TRUE(Form.mask().intersected(Form.rect()).isEmpty());
}

TEST_F(FormRgnTest, PictureWithoutPixelsIsRefusedAndTheShapeStays) {
  Rgn.TransparentColor = clLime;
  Rgn.SetPicture(Picture({"GW"}));
  Rgn.ApplyRegion();
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  // A picture given as an icon still sets the size, but ApplyRegion throws and leaves the mask
  // from "GW", the single pixel at column 1.
  Rgn.SetPicture(QIcon(pixmap));
  EXPECT_EQ(Rgn.size(), QSize(16, 16));
  ExpectThrowWithMessage<EInvalidOperation>(
      [&] { Rgn.ApplyRegion(); }, "ビットマップを持っている時のみイメージの変更が可能です");
  EXPECT_EQ(Form.mask(), QRegion(1, 0, 1, 1));
}

// Mouse input as the window system delivers it, through the window.
class FormRgnMouseTest : public FormRgnTest {
 protected:
  void SetUp() override {
    Rgn.SetPicture(Picture({"WWWW", "WWWW", "WWWW", "WWWW"}));
    Rgn.move(2, 3);
    Form.resize(8, 8);
    Form.move(100, 100);
    Form.show();
    // The native window exists only after show, and input is sent once it is exposed. A failed
    // ASSERT here keeps the test body from running.
    ASSERT_TRUE(WaitUntil([&] { return Form.windowHandle()->isExposed(); }));
  }
  QWindow* Window() { return Form.windowHandle(); }
  // The picture sits at 2, 3 in the form, so picture point 1, 2 is sent to window point 3, 5.
  QPoint At(QPoint inPicture) { return Rgn.mapTo(&Form, inPicture); }
};

TEST_F(FormRgnMouseTest, EveryPressIsReportedOnceWithButtonShiftAndPosition) {
  struct Press {
    TMouseButton Button;
    TShiftState Shift;
    QPoint At;
  };
  std::vector<Press> presses;
  Rgn.OnMouseDown = [&](QObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    EXPECT_EQ(sender, &Rgn);
    presses.push_back({button, shift, QPoint(x, y)});
  };

  QTest::mousePress(Window(), Qt::LeftButton, Qt::ShiftModifier, At(QPoint(1, 2)));
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::ShiftModifier, At(QPoint(1, 2)));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].Button, TMouseButton::mbLeft);
  // The shift state includes the pressed button itself beside the modifier keys.
  EXPECT_EQ(presses[0].Shift, ssLeft | ssShift);
  EXPECT_EQ(presses[0].At, QPoint(1, 2));

  // Both presses of a double click, no more. (QTest's clicks carry times of their own, far enough
  // apart that the click before does not join the double click.)
  presses.clear();
  // Qt delivers the second press to a widget as a double-click event, not as a press, and it must
  // be reported all the same.
  QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, At(QPoint(3, 0)));
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[1].Button, TMouseButton::mbLeft);
  EXPECT_EQ(presses[1].At, QPoint(3, 0));

  presses.clear();
  QTest::mousePress(Window(), Qt::MiddleButton, Qt::ControlModifier, At(QPoint(0, 3)));
  QTest::mouseRelease(Window(), Qt::MiddleButton, Qt::ControlModifier, At(QPoint(0, 3)));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].Button, TMouseButton::mbMiddle);
  EXPECT_EQ(presses[0].Shift, ssMiddle | ssCtrl);
}

TEST_F(FormRgnMouseTest, RightPressOpensThePopupMenu) {
  QMenu menu;
  menu.addAction("終了");
  Rgn.PopupMenu = &menu;
  QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, At(QPoint(2, 1)));
  // The menu has to open on the press, before the release is sent.
  EXPECT_TRUE(WaitUntil([&] { return menu.isVisible(); }));
  EXPECT_EQ(menu.pos(), Rgn.mapToGlobal(QPoint(2, 1)));
  QTest::mouseRelease(Window(), Qt::RightButton, Qt::NoModifier, At(QPoint(2, 1)));
  menu.close();
}

// The pictures kept as resources: sizes, at most 16 colours, the printers on pure green.
TEST(PicturesTest, SizesColoursAndBackground) {
  LoadPictures();
  struct Case {
    const char* Path;
    int Size;
  };
  for (const Case& c : {Case{":/printer32.png", 32}, Case{":/printer64.png", 64}}) {
    const QImage picture(c.Path);
    ASSERT_FALSE(picture.isNull()) << c.Path;
    EXPECT_EQ(picture.size(), QSize(c.Size, c.Size)) << c.Path;
    // colorCount is the length of the colour table and is 0 for an image without one, so the check
    // above zero is what proves the picture is indexed.
    EXPECT_LE(picture.colorCount(), 16) << c.Path;
    EXPECT_GT(picture.colorCount(), 0) << c.Path;
    EXPECT_EQ(ColorOfPixel(picture.pixel(0, 0)), clLime) << c.Path;
    // A printer that fills a good part of the picture, with the corners cut away.
    const auto runs = ShapeRuns(picture, picture.size(), clLime, QPoint());
    int area = 0;
    // Each run is one row high, so the widths add up to the pixel count. For size 32 it must lie
    // between 512 and 1024, both excluded.
    for (const QRect& run : runs) area += run.width();
    EXPECT_GT(area, c.Size * c.Size / 2) << c.Path;
    EXPECT_LT(area, c.Size * c.Size) << c.Path;
  }
  const QImage tray(":/tray16.png");
  EXPECT_EQ(tray.size(), QSize(16, 16));
  EXPECT_LE(tray.colorCount(), 16);
  // The tray picture is cut out by its alpha channel, not by a key colour.
  EXPECT_EQ(qAlpha(tray.pixel(0, 0)), 0);
}

}  // namespace
