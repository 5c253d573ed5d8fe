// Received bytes through the whole receive path: the character filter, sentence assembly,
// pairing, the fix, the position file, the log, the trip record with its track map and
// announcements, and the two travel panels painted after every block.
//
// The input's first bytes choose the run (source page, logging, track map, announcements, the
// size of the blocks the bytes arrive in, the announcement texts); the rest is what the
// receiver sent.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "DialogFolder.h"
#include "FuzzSupport.h"
#include "app/TrelvikDlg.h"
#include "display/Canvas.h"
#include "display/InfoDlg.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "trip/TripParam.h"

namespace {

// A surface that draws nothing but reads everything it is given, so that a text or a rectangle
// built from bad data is seen by the sanitizers.
class NullCanvas : public ICanvas {
  public:
    int Width() const override { return 369; }
    int Height() const override { return 443; }
    void FillRect(const Rect& rect, Rgb colour) override {
        Touch(U(rect.left) + U(rect.bottom), colour);
    }
    void DrawLine(CanvasPoint from, CanvasPoint to, Rgb colour, int penWidth) override {
        Touch(U(from.x) + U(to.y) + U(penWidth), colour);
    }
    void DrawCircle(const Rect& box, Rgb colour, int penWidth) override {
        Touch(U(box.right) + U(penWidth), colour);
    }
    void FillSector(const Rect& box, double start, double sweep, Rgb fill, Rgb outline) override {
        Touch(U(box.top) + (start > sweep ? 1u : 0u), fill ^ outline);
    }
    void DrawText(const std::string& text, const Rect& box, const CanvasFont* font, Rgb colour,
                  Rgb background) override {
        unsigned sum = 0;
        for (char c : text)
            sum += static_cast<unsigned char>(c);
        if (font)
            sum += static_cast<unsigned>(font->height) + font->face.size();
        Touch(U(box.left) + sum, colour ^ background);
    }

    unsigned m_sum = 0;

  private:
    static unsigned U(int value) { return static_cast<unsigned>(value); }
    void Touch(unsigned value, Rgb colour) { m_sum += value ^ colour; }
};

constexpr int kSourceTabs = 3;  // receiver, simulated receiver, log replay
constexpr size_t kBlockSizes[] = {4096, 1, 2, 7, 16, 64, 255, 1024};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareDialogFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const int tab = input.Below(kSourceTabs);
    const size_t blockSize = kBlockSizes[input.Below(sizeof kBlockSizes / sizeof kBlockSizes[0])];
    const std::string upFormat(input.Piece(40));
    const std::string downFormat(input.Piece(40));

    // Each run starts without the files of the run before; the log would otherwise grow with
    // every input of a long fuzzing session.
    std::error_code ignored;
    std::filesystem::remove(FuzzFolder() + "log/20240615.log", ignored);
    std::filesystem::remove(FuzzFolder() + "~pos.txt", ignored);

    HeadlessHost host;
    auto dlg = std::make_unique<CTrelvikDlg>(host);
    dlg->m_posFilePath = FuzzFolder() + "~pos.txt";
    dlg->m_logFilePath = FuzzFolder() + "log/20240615.log";
    dlg->m_logging = (flags & 0x01) ? 1 : 0;
    dlg->m_logAllSentences = (flags & 0x02) ? 1 : 0;
    dlg->m_outputDirection = (flags & 0x04) ? 1 : 0;
    host.SetTabItems(IDC_SOURCE_TAB, {"a", "b", "c"});
    host.SetCurSel(IDC_SOURCE_TAB, tab);

    CTripParam& trip = CTripParam::GetInstance();
    trip.m_map.m_enabled = (flags & 0x08) ? 1 : 0;
    trip.m_map.m_folder = FuzzFolder();
    trip.m_map.m_tempPath = FuzzFolder() + "~trelvik.tmp";
    trip.m_map.m_pointInterval = (flags & 0x10) ? 0 : 5;
    trip.SetClipboard(&host);
    trip.m_announceStep = (flags & 0x20) ? ANNOUNCE_STEP : 0.0;
    trip.m_announceMinSpeed = 0;
    trip.SetAnnounceFormats(upFormat.c_str(), downFormat.c_str());
    trip.Reset();
    trip.m_speed = -1;
    trip.m_heading = -1;
    dlg->m_speed = -1;
    dlg->m_heading = -1;

    // The floating window paints the same figures with its own code.
    dlg->m_infoDlg = new CInfoDlg();
    dlg->m_infoDlg->m_mainDlg = dlg.get();
    const bool floating = dlg->m_infoDlg->Create();

    NullCanvas canvas;
    const std::string_view bytes = input.Rest();
    for (size_t at = 0; at < bytes.size(); at += blockSize) {
        const size_t count = std::min(blockSize, bytes.size() - at);
        const std::string_view block = bytes.substr(at, count);
        dlg->OnReceive(block.data(), static_cast<int>(count));
        // The window paints once its queue is empty, after a block or after many; the figures
        // change only when a sentence ends, so painting then sees every state they take.
        if (block.find_first_of("$\n") == std::string_view::npos)
            continue;
        dlg->OnPaint(canvas);
        if (floating)
            dlg->m_infoDlg->OnPaint(canvas);
    }
    dlg->FlushLogLines();
    dlg->OnPaint(canvas);

    // The trip record outlives the dialog and the host: it must let go of both. Its pages are
    // named after each trip's first fix, so they are removed here, or a long session would fill
    // the folder.
    trip.SetClipboard(nullptr);
    trip.Reset();
    trip.m_map.m_enabled = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), ignored)) {
        if (entry.path().extension() == ".html")
            std::filesystem::remove(entry.path(), ignored);
    }
    return 0;
}
