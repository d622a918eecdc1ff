/*
 * Tests the settings window against a SettingsModel whose every configuration change is saved back
 * into a temporary TOML file, so each edit is checked both in the widgets and in the file's text.
 * The fixture writes a config with comments and a blank line, loads it into the model and wires
 * onConfigChanged to save it. hooks() gives the window a query and a setter that record each
 * request in hookCalls. The preview test compares grabbed images by the share of pixels that
 * differ.
 */
#include "korvid/UI/SettingsWindow.h"

#include "korvid/UI/FontCatalogView.h"

#include "korvid/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// The share of pixels that differ by more than a small amount per channel.
double difference(const QImage& a, const QImage& b) {
    // Images of different sizes count as wholly different.
    if (a.size() != b.size()) return 1;
    // Converting both to RGB32 lets every pixel be read as one QRgb straight from the scan line,
    // whatever format the grab produced.
    QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // A pixel counts once any of red, green or blue moves by more than 24; red 100 against
            // 130 counts, 100 against 120 does not, and alpha is ignored.
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 24 ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > 24 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 24)
                ++differing;
        }
    }
    // For example, 100 differing pixels in a 100 by 100 image give 0.01.
    return double(differing) / double(x.width() * x.height());
}

QImage picture(QWidget* widget) {
    // Pending events are handled first so that queued layout and repaints land before the grab.
    QApplication::processEvents();
    return widget->grab().toImage();
}

struct SettingsWindowTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path file = dir / "config.toml";
    MemoryUserDefaults defaults;
    std::optional<SettingsModel> model;
    bool hooksInstalled = false;
    std::vector<bool> hookCalls;

    // The comments, odd spacing and blank line are here so the edit test can check they survive
    // saving.
    void SetUp() override {
        writeFile(file, "# Korvid\nfont-family = \"DejaVu Sans Mono\"  # the one I like\n"
                        "renderer = metal\n\n# keep this\nworking-directory = ~/src\n");
        model.emplace(defaults, "korvid-dev.", file.string());
        model->load(KorvidConfig::load(file));
        // As the application does: a changed configuration is saved.
        model->onConfigChanged = [this](const KorvidConfig& c) { KorvidConfig::save(c, file); };
    }
    // The setter records each call, flips the state the query reports and returns no message.
    SettingsWindow::Hooks hooks() {
        return {[this] { return hooksInstalled; },
                [this](bool on) -> std::optional<QString> {
                    hookCalls.push_back(on);
                    hooksInstalled = on;
                    return std::nullopt;
                }};
    }
};

TEST_F(SettingsWindowTest, EditsGoThroughTheModelIntoTheFile) {
    SettingsWindow window(*model, hooks());
    window.show();
    // The user's family, then the icon font that always follows, greyed.
    ASSERT_EQ(window.fontList()->count(), 2);
    EXPECT_EQ(window.fontList()->item(0)->data(Qt::UserRole).toString(), "DejaVu Sans Mono");
    EXPECT_EQ(window.fontList()->item(0)->text(), "DejaVu Sans Mono  — 주 글꼴");
    EXPECT_EQ(window.fontList()->item(1)->text(), "Symbols Nerd Font Mono  — 항상 사용");
    EXPECT_EQ(window.fontList()->item(1)->flags(), Qt::NoItemFlags);

    window.fontSize()->setValue(15.5);
    window.renderer()->setCurrentIndex(window.renderer()->findData("cpu"));
    window.clipboardRead()->setChecked(true);
    window.hooksInstalled()->setChecked(true);
    // The edited renderer line is rewritten in place with the comments and blank line kept, and
    // keys absent before are appended in this order, window-padding among them though the test
    // never sets it.
    EXPECT_EQ(readFile(file), "# Korvid\nfont-family = \"DejaVu Sans Mono\"  # the one I like\n"
                              "renderer = cpu\n\n# keep this\nworking-directory = ~/src\n"
                              "font-size = 15.5\nwindow-padding = 8\nclipboard-read = true\n");
    // Checking the box calls the setter exactly once, with true.
    EXPECT_EQ(hookCalls, std::vector<bool>{true});
    EXPECT_TRUE(window.hooksInstalled()->isChecked());

    // An emptied list shows the default; a family from the catalogue joins
    // it, and a proportional one cannot be moved to the top.
    model->setFonts({});
    // The model was changed directly rather than through the window, so the list is rebuilt by
    // hand.
    window.refresh();
    ASSERT_EQ(window.fontList()->count(), 2);
    EXPECT_EQ(window.fontList()->item(0)->text(), "monospace  — 기본 글꼴");
    EXPECT_EQ(window.fontList()->item(0)->flags(), Qt::NoItemFlags);
    using Source = FontCatalog::Source;
    model->setCatalog({{"DejaVu Sans", false, false, false, false, Source::system},
                       {"DejaVu Sans Mono", true, false, false, false, Source::system}});
    EXPECT_EQ(window.fontPicker()->offered(), (QStringList{"DejaVu Sans", "DejaVu Sans Mono"}));
    ASSERT_TRUE(window.fontPicker()->choose("DejaVu Sans Mono"));
    window.fontPicker()->addButton()->click();
    EXPECT_EQ(model->fonts(), std::vector<std::string>{"DejaVu Sans Mono"});
    EXPECT_NE(readFile(file).find("font-family = \"DejaVu Sans Mono\""), std::string::npos);
    // A family already in the list is no longer offered.
    EXPECT_EQ(window.fontPicker()->offered(), QStringList{"DejaVu Sans"});
    ASSERT_TRUE(window.fontPicker()->choose("DejaVu Sans"));
    window.fontPicker()->addButton()->click();
    // Row 1 is the proportional family; pressing the button with that label leaves the order as
    // checked below.
    window.fontList()->setCurrentRow(1);
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == "위로") button->click();
    EXPECT_EQ(model->fonts(), (std::vector<std::string>{"DejaVu Sans Mono", "DejaVu Sans"}));
}

TEST_F(SettingsWindowTest, ThePreviewFollowsFontAndSize) {
    SettingsWindow window(*model, hooks());
    // A fixed size keeps the grabs comparable.
    window.resize(560, 720);
    window.show();
    QImage at13 = picture(window.preview());
    // Two grabs with unchanged settings must differ in under 0.1% of pixels.
    EXPECT_LT(difference(at13, picture(window.preview())), 0.001); // the same settings draw the same

    window.fontSize()->setValue(22);
    EXPECT_DOUBLE_EQ(window.previewFont().pointSizeF(), 22);
    EXPECT_EQ(window.previewFont().families(), QStringList{"DejaVu Sans Mono"});
    QImage at22 = picture(window.preview());
    // The larger size must change more than 1% of the pixels.
    EXPECT_GT(difference(at13, at22), 0.01);

    // The screenshot a person looks at, when asked for.
    if (auto folder = qEnvironmentVariable("KORVID_SCREENSHOT_DIR"); !folder.isEmpty())
        picture(&window).save(folder + "/settings-window.png");
}

} // namespace
