// The printing layer's own resets of each source file's state, called by resetPrintingState.
#pragma once

namespace rb {

void resetPreviewState();
void resetPrinterState();
void resetReportState();
void resetMetaFileState();
void resetChartWindowState();

}  // namespace rb
