/*
 * Holds one shared input record; resetting assigns a value-initialized one, so index returns to 0.
 */
#include "inputInfo.h"

namespace pdfCmd {

pdf_inputInfoType currentInput;

void resetInputInfo() { currentInput = {}; }

}  // namespace pdfCmd
