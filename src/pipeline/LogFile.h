#pragma once

#include <string>
#include <string_view>

// The NMEA log: a binary file to which batches of received sentences are appended as they came.

/// Appends `bytes` at the end of the file at `path`, creating it when missing (other readers and
/// writers are not locked out). All or nothing: when the batch cannot be written whole (a full
/// disk, a drive pulled out mid-write), the file is cut back to its former length, so a batch
/// that is tried again later is neither doubled nor torn. False when it was not written.
bool AppendLogBatch(const std::string& path, std::string_view bytes);
