#include "sim/DmssDownloader.h"

#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

void DmssDownloader::HandleDiag(VirtualCard&, const std::vector<uint8_t>&, CardOutput&) {
    // Not answering yet: the downloader personality is still to come.
}
