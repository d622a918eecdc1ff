// The OpenGL and the QPainter paths draw the same screen alike: the window is
// started under Xvfb once with each renderer and the two pictures compared.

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

// `command -v` exits with 0 only when `xvfb-run` is found on PATH, so a machine without it skips
// the test instead of failing it.
bool haveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// Reads the whole file into a string; a file that could not be opened yields an empty string, so
// the caller always gets something to print.
std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the window with `renderer` showing what `script` prints; returns its picture.
QImage screenshot(const fs::path& dir, const std::string& renderer, const fs::path& script, double scale,
                  std::string& log) {
    // Each renderer gets its own picture and log in `dir`, so the second run cannot overwrite the
    // first one's files.
    const fs::path picture = dir / (renderer + ".png");
    const fs::path errors = dir / (renderer + ".log");
    std::ostringstream command;
    // Both runs use the same 40x8 grid, font and size, so the pictures come out the same size.
    // `LIBGL_ALWAYS_SOFTWARE` keeps OpenGL on Mesa's software rasteriser under Xvfb.
    // `QT_SCALE_FACTOR` carries the scale, and stderr goes to the log.
    command << "xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=" << scale
            << " ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 '" << KORVID_BINARY_DIR
            << "/korvid/korvid' --renderer " << renderer
            << " --cols 40 --rows 8 --font 'DejaVu Sans Mono' --size 12"
            << " --screenshot '" << picture.string() << "' -e sh '" << script.string() << "' 2>'"
            << errors.string() << "'";
    // A non-zero exit status returns a null image, which the test reports through `isNull`
    // together with the log.
    const int status = std::system(command.str().c_str());
    // The log is read before the status is checked, so a failed run still has its messages to
    // show.
    log = slurp(errors);
    if (status != 0) return {};
    // RGB32 lets each scanline be read below as an array of `QRgb`.
    return QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB32);
}

TEST(RendererAgreement, OpenGlAndQPainterPicturesOfTheSameScreenAgree) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // The process id in the name keeps concurrent test runs out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("korvid-renderers-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "screen.sh";
    // Lines scroll through the screen (rows are found again after scrolling)
    // and a palette entry changes after its text was drawn (no stale colours).
    std::ofstream(script)
        << "seq 1 12; sleep 0.1\n"
           "printf 'plain \\033[1mbold\\033[0m \\033[3mitalic\\033[0m \\033[4munder\\033[0m "
           "\\033[9mstrike\\033[0m\\r\\n'\n"
           "printf '\\033[31mred \\033[42;30m green bg \\033[0m \\033[38;2;255;128;0morange\\033[0m\\r\\n'\n"
           "printf '\\342\\224\\214\\342\\224\\200\\342\\224\\220 box \\344\\275\\240\\345\\245\\275 "
           "\\355\\225\\234\\352\\270\\200\\r\\n'\n"
           "printf '\\033[7m inverse \\033[0m \\033[4:3mcurly\\033[0m "
           "\\033]8;;https://example.com\\033\\\\link\\033]8;;\\033\\\\\\r\\n$ '\n"
           "sleep 0.1; printf '\\033]4;1;#00c000\\033\\\\'; sleep 0.2\n";
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::string glLog, cpuLog;
        const QImage gl = screenshot(dir, "gl", script, scale, glLog);
        const QImage cpu = screenshot(dir, "cpu", script, scale, cpuLog);
        ASSERT_FALSE(gl.isNull()) << glLog;
        ASSERT_FALSE(cpu.isNull()) << cpuLog;
        // If the log says OpenGL was unavailable, both pictures came from the same path and their
        // agreement would prove nothing.
        EXPECT_EQ(glLog.find("OpenGL unavailable"), std::string::npos) << glLog;
        // The loops below index both pictures with `gl`'s dimensions, so the sizes must match
        // first.
        ASSERT_EQ(gl.size(), cpu.size());
        // Glyph edges may blend a little differently; anything more shows as
        // many pixels far apart.
        int far = 0, maximum = 0, inked = 0;
        for (int y = 0; y < gl.height(); y++) {
            const QRgb* a = reinterpret_cast<const QRgb*>(gl.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(cpu.constScanLine(y));
            for (int x = 0; x < gl.width(); x++) {
                // `d` is the largest difference in any one channel. For example, (200,100,50)
                // against (190,130,50) gives 30, which counts as far.
                const int d =
                    std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
                maximum = std::max(maximum, d);
                if (d > 16) far++;
                // Counts pixels of the QPainter picture brighter than grey 40, showing that text
                // was drawn on the background.
                if (qGray(b[x]) > 40) inked++;
            }
        }
        std::printf("scale %.0f: %d of %d pixels differ by more than 16, largest difference %d\n", scale, far,
                    gl.width() * gl.height(), maximum);
        EXPECT_GT(inked, 500) << "the screen was not drawn";
        // At most one pixel in a thousand may be far off; for example, a 1000x200 picture allows
        // 200.
        EXPECT_LE(far, gl.width() * gl.height() / 1000) << "largest difference " << maximum;
    }
    // A failed `ASSERT` returns before this line, so the files stay on disk after a failure.
    fs::remove_all(dir);
}

} // namespace
