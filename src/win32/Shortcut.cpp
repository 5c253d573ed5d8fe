#include "win32/Shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <vector>

namespace {

constexpr wchar_t kShortcutExtension[] = L".lnk";
constexpr size_t kShortcutExtensionLength = 4;
// Room for the longest path the wide functions take.
constexpr size_t kTargetCharacters = 32768;

bool EndsWithShortcutExtension(const std::wstring& path) {
    return path.size() > kShortcutExtensionLength &&
           _wcsicmp(path.c_str() + path.size() - kShortcutExtensionLength, kShortcutExtension) == 0;
}

// COM for the calling thread, for as long as one shortcut is read; a thread that already has it
// (in whichever model) keeps it as it was.
class ComForThisThread {
  public:
    ComForThisThread()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForThisThread() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

  private:
    HRESULT m_result;
};

}  // namespace

std::wstring ShortcutTarget(const std::wstring& path) {
    if (!EndsWithShortcutExtension(path))
        return std::wstring();
    ComForThisThread com;
    if (!com.Usable())
        return std::wstring();
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            std::vector<wchar_t> buffer(kTargetCharacters);
            // S_FALSE: the shortcut leads to something that is not a file or a folder (a printer,
            // the control panel); it then stays the file it is.
            if (link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0) == S_OK)
                target = buffer.data();
        }
        file->Release();
    }
    link->Release();
    return target;
}
