// Placeholders for dialog operations whose files are still being written, so the parts that exist
// can be linked and tested meanwhile. Each real definition replaces its placeholder at link time.
// This file goes away once every operation exists.
#include "app/TrelvikDlg.h"

#define PENDING __attribute__((weak))

PENDING void CTrelvikDlg::OnMarkClicked() {}
PENDING CGis::CGis() {}
PENDING void DeleteFields(CFieldList*) {}
