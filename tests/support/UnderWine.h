#pragma once

/// True when the test runs under Wine rather than on Windows or Linux: a few cases check what
/// Windows does and Wine does not (a COM port with one opener), and are skipped there by name.
bool RunningUnderWine();
