// What a network receiver hands to the pipeline, without a socket: the port field's text is
// read as the receiver would read it, and the bytes that follow arrive in the blocks a socket
// might cut them into, through gpsd's line filter when the text names gpsd, straight when it
// names a plain TCP stream, then through the reader's queue into the dialog's receive path.
//
// Checked on every input:
//  - the port text: a text that reads as a receiver is one by IsNetPortText, its parts are sane,
//    and writing the parts back as a text reads as the same receiver; the watch line for its
//    device is one line whose device string reads back as the device;
//  - the gpsd filter: what it passes is exactly the NMEA lines of what came in (gpsd's JSON lines
//    and anything else dropped, a line's leading line ends too), however the blocks were cut and
//    wherever the connection dropped; the watch counts as confirmed exactly when a JSON line
//    with the WATCH class went by; and the filter holds no more than a JSON line's first bytes,
//    so a line that never ends costs no memory.
//
// Input: port text (length byte + text), the block sizes (count byte + one byte each), after how
// many blocks the connection drops and is made again (0: never), then the received bytes.

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DialogFolder.h"
#include "FuzzSupport.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "sources/NetReceiver.h"
#include "trip/TripParam.h"

namespace {

constexpr size_t kPortTextMostBytes = 120;
constexpr int kBlockSizeCountMost = 8;
// What the filter may hold besides its output: a JSON line's first bytes in a string that may
// have grown past them, with the allocator's rounding.
constexpr size_t kFilterHeldMostBytes = 128;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

bool HasControl(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// The address written back as a port field's text. A host that could be read as more than a
// host (a colon, a slash, a bracket first) goes in brackets; only such hosts can hold a colon or
// a slash, and none of them holds a closing bracket.
std::string PortText(const NetReceiverAddress& address) {
    std::string text = address.kind == NetReceiverKind::Gpsd ? "gpsd://" : "tcp://";
    const std::string& host = address.host;
    const bool bracket = host.find_first_of(":/") != std::string::npos || host.front() == '[';
    text += bracket ? "[" + host + "]" : host;
    text += ":" + std::to_string(address.port);
    text += address.device;
    return text;
}

void CheckPortText(const std::string& text) {
    NetReceiverAddress address;
    if (!ParseNetPortText(text, address))
        return;
    if (!IsNetPortText(text))
        Fail("a receiver's text is not taken for one");
    if (address.host.empty() || address.port == 0 || HasControl(address.host) ||
        HasControl(address.device))
        Fail("a receiver without host or port, or with control characters");
    if (!address.device.empty() &&
        (address.kind == NetReceiverKind::Tcp || address.device[0] != '/' || address.device == "/"))
        Fail("a device where none can be");

    NetReceiverAddress again;
    if (!ParseNetPortText(PortText(address), again) || again.kind != address.kind ||
        again.host != address.host || again.port != address.port || again.device != address.device)
        Fail("the receiver written back as a text reads differently");

    const std::string watch = GpsdWatchCommand(address.device);
    const std::string head = "?WATCH={\"enable\":true,\"nmea\":true";
    if (watch.compare(0, head.size(), head) != 0 || watch.size() < 3 ||
        watch.compare(watch.size() - 2, 2, "}\n") != 0 || watch.find('\n') != watch.size() - 1)
        Fail("the watch line is not one line of the expected form");
    // The device string between its quotes, read back.
    const std::string key = ",\"device\":\"";
    const size_t at = watch.find(key);
    if ((at == std::string::npos) != address.device.empty())
        Fail("the watch line names a device exactly when there is one");
    if (at != std::string::npos) {
        std::string device;
        size_t i = at + key.size();
        for (; i < watch.size() && watch[i] != '"'; ++i) {
            if (watch[i] == '\\')
                ++i;
            if (i < watch.size())
                device += watch[i];
        }
        if (device != address.device || watch.compare(i, 3, "\"}\n") != 0)
            Fail("the watch line's device reads back differently");
    }
}

// What gpsd's filter must pass of one connection's bytes, written plainly: every line (up to and
// with its '\n') whose first byte after any line ends is '$' or '!', from that byte on.
struct FilterModel {
    std::string nmea;
    bool watchConfirmed = false;
};
FilterModel ModelFilter(std::string_view bytes) {
    FilterModel model;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool complete = end != std::string_view::npos;
        end = complete ? end + 1 : bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        const size_t first = line.find_first_not_of("\r\n");
        if (first != std::string_view::npos) {
            line.remove_prefix(first);
            if (line[0] == '$' || line[0] == '!')
                model.nmea += line;
            else if (line[0] == '{' && complete &&
                     line.substr(0, 32).find("\"class\":\"WATCH\"") != std::string_view::npos)
                model.watchConfirmed = true;
        }
        start = end;
    }
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareDialogFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string portText(input.Piece(kPortTextMostBytes));
    CheckPortText(portText);
    NetReceiverAddress address;
    if (!ParseNetPortText(portText, address))
        return 0;  // such a text starts no receiver
    const bool gpsd = address.kind == NetReceiverKind::Gpsd;

    std::vector<size_t> blockSizes;
    const int sizeCount = 1 + input.Below(kBlockSizeCountMost);
    for (int i = 0; i < sizeCount; ++i) {
        const size_t bytes = 1 + static_cast<size_t>(input.Byte()) * 4;
        blockSizes.push_back(std::min<size_t>(bytes, CNetReceiver::READ_BLOCK_BYTES));
    }
    const int dropAfterBlocks = input.Byte();

    std::error_code ignored;
    std::filesystem::remove(FuzzFolder() + "log/20240615.log", ignored);
    std::filesystem::remove(FuzzFolder() + "~pos.txt", ignored);

    HeadlessHost host;
    auto dlg = std::make_unique<CTrelvikDlg>(host);
    dlg->m_posFilePath = FuzzFolder() + "~pos.txt";
    dlg->m_logFilePath = FuzzFolder() + "log/20240615.log";
    dlg->m_logging = (dropAfterBlocks & 1) ? 1 : 0;
    host.SetTabItems(IDC_SOURCE_TAB, {"a", "b", "c"});
    host.SetCurSel(IDC_SOURCE_TAB, 0);
    CTripParam& trip = CTripParam::GetInstance();
    trip.m_map.m_enabled = 0;
    trip.Reset();

    const std::string_view received = input.Rest();
    CGpsdLineFilter filter;
    std::string passed;          // what the filter passed on this connection
    size_t connectionStart = 0;  // where this connection's bytes begin in `received`
    auto checkConnection = [&](size_t end) {
        if (!gpsd)
            return;
        const FilterModel model =
            ModelFilter(received.substr(connectionStart, end - connectionStart));
        if (passed != model.nmea)
            Fail("the gpsd filter passed other bytes than the NMEA lines");
        if (filter.WatchConfirmed() != model.watchConfirmed)
            Fail("the watch confirmation differs from the lines that went by");
    };

    size_t at = 0;
    for (size_t block = 0; at < received.size(); ++block) {
        const size_t count = std::min(blockSizes[block % blockSizes.size()], received.size() - at);
        const std::string_view bytes = received.substr(at, count);
        at += count;
        if (gpsd) {
            std::string nmea;
            const size_t before = __sanitizer_get_current_allocated_bytes();
            filter.Feed(bytes.data(), static_cast<int>(bytes.size()), nmea);
            const size_t after = __sanitizer_get_current_allocated_bytes();
            const size_t output = nmea.capacity() > 15 ? nmea.capacity() + 1 : 0;
            if (after > before + output + kFilterHeldMostBytes)
                Fail("the gpsd filter holds on to what it dropped");
            passed += nmea;
            if (!nmea.empty())
                dlg->m_receiveQueue.OnReceive(nmea.data(), static_cast<int>(nmea.size()));
        } else {
            dlg->m_receiveQueue.OnReceive(bytes.data(), static_cast<int>(bytes.size()));
        }
        dlg->OnWake();

        if (dropAfterBlocks != 0 && (block + 1) % static_cast<size_t>(dropAfterBlocks) == 0) {
            // The connection drops here and is made again: the dialog forgets the sentence the
            // drop cut off, and the new connection has a filter of its own.
            checkConnection(at);
            std::memset(dlg->m_sentenceBuf, 0, sizeof dlg->m_sentenceBuf);
            filter.Reset();
            passed.clear();
            connectionStart = at;
        }
    }
    checkConnection(received.size());
    dlg->FlushLogLines();
    trip.Reset();
    return 0;
}
