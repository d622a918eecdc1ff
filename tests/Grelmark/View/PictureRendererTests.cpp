// Pictures in the window: a sixel picture and an image-protocol picture from
// real programs' recordings, shown by the OpenGL and the QPainter paths under
// Xvfb; both must show the pictures, and alike.

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path recordings = fs::path(KORVID_SOURCE_DIR) / "tests/Grelmark/Render/data/images";

QImage screenshot(const fs::path& dir, const std::string& renderer, const fs::path& script,
                  std::string& log) {
    const fs::path picture = dir / (renderer + ".png");
    const fs::path errors = dir / (renderer + ".log");
    std::ostringstream command;
    command << "xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "
               "LIBGL_ALWAYS_SOFTWARE=1 '"
            << KORVID_BINARY_DIR << "/korvid/korvid' --renderer " << renderer
            << " --cols 40 --rows 12 --font 'DejaVu Sans Mono' --size 12 --screenshot '" << picture.string()
            << "' -e sh '" << script.string() << "' 2>'" << errors.string() << "'";
    const int status = std::system(command.str().c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
    if (status != 0) return {};
    return QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB32);
}

// Pixels of the red square both pictures show.
int redPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); y++) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            if (qRed(row[x]) > 180 && qGreen(row[x]) < 80 && qBlue(row[x]) < 90) red++;
    }
    return red;
}

} // namespace

TEST(PictureRenderers, BothPathsShowSixelAndImageProtocolPictures) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("korvid-pictures-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "pictures.sh";
    // The window is pictured when the script ends.  The last line comes a
    // while after the pictures: output that arrives in one burst right
    // before a long pause is sometimes not read until more output comes.
    // The terminal answers the recordings' colour queries; with echo on,
    // the pseudo-terminal would write that answer back into the output,
    // sometimes in the middle of a picture's payload.
    std::ofstream(script) << "stty -echo; cat '" << (recordings / "chafa-sixel.rec").string()
                          << "'; printf '\\r\\n'; cat '" << (recordings / "timg-kitty.rec").string()
                          << "'; sleep 1; printf 'end\\r\\n'; sleep 1\n";
    std::string glLog, cpuLog;
    const QImage gl = screenshot(dir, "gl", script, glLog);
    const QImage cpu = screenshot(dir, "cpu", script, cpuLog);
    ASSERT_FALSE(gl.isNull()) << glLog;
    ASSERT_FALSE(cpu.isNull()) << cpuLog;
    ASSERT_EQ(gl.size(), cpu.size());
    // Two red squares: about 37 x 37 pixels in the sixel picture, 24 x 24 in the other.
    EXPECT_GT(redPixels(cpu), 1500);
    EXPECT_GT(redPixels(gl), 1500);
    int far = 0;
    for (int y = 0; y < gl.height(); y++) {
        const QRgb* a = reinterpret_cast<const QRgb*>(gl.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(cpu.constScanLine(y));
        for (int x = 0; x < gl.width(); x++)
            if (std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x]))}) > 32)
                far++;
    }
    EXPECT_LE(far, gl.width() * gl.height() / 200) << "the pictures are in " << dir;
    if (!HasFailure()) fs::remove_all(dir);
}
