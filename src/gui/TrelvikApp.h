#pragma once

/// The application: one main window, from its start to its close, then the program ends.
class CTrelvikApp {
  public:
    /// Runs the program with the command line as the toolkit takes it (the program itself reads
    /// no arguments). Returns the exit code.
    int Run(int argc, char** argv);
};
