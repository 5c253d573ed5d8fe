#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

// What the harnesses share: a folder of their own for the files the code under test writes, and
// a reader that takes the settings of one run from the front of the input.

/// A folder under $TMPDIR (or /tmp) made once per fuzzing process, ending with '/'. It is left
/// behind on purpose: a crashing run leaves its files for a look, and the run script removes
/// its whole temporary folder.
inline const std::string& FuzzFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvik-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (!made)
            std::abort();  // no folder: every input would test nothing
        return std::string(made) + "/";
    }();
    return folder;
}

/// Replaces the file at `path` with exactly `bytes`.
inline void WriteFuzzFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Takes small numbers from the front of an input; an input that runs out gives zeros, so every
/// input, the empty one too, is a valid run.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

    uint8_t Byte() { return m_pos < m_size ? static_cast<uint8_t>(m_data[m_pos++]) : 0; }
    /// A number in [0, count) from one byte.
    int Below(int count) { return count > 0 ? Byte() % count : 0; }
    /// Up to `most` bytes of the input, the length taken from the next byte.
    std::string_view Piece(size_t most) {
        size_t length = Byte();
        if (length > most)
            length = most;
        return Take(length);
    }
    /// The next `length` bytes (fewer at the end).
    std::string_view Take(size_t length) {
        if (length > m_size - m_pos)
            length = m_size - m_pos;
        std::string_view piece(m_data + m_pos, length);
        m_pos += length;
        return piece;
    }
    /// Everything not yet taken.
    std::string_view Rest() { return Take(m_size - m_pos); }
    bool Empty() const { return m_pos >= m_size; }

  private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
