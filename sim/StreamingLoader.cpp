#include "sim/StreamingLoader.h"

#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

void StreamingLoader::HandleDiag(VirtualCard&, const std::vector<uint8_t>&, CardOutput&) {
    // Not answering yet: the loader personality is still to come.
}
