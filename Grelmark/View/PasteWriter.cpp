#include "Grelmark/View/PasteWriter.h"

#include "Grelmark/Host/LocalProcess.h"

#include <algorithm>

namespace grelmark {

PasteWriter::~PasteWriter() {
    *alive_ = false;
}

void PasteWriter::write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (pending() == 0) {
        pending_.clear();
        offset_ = 0;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    if (!waiting_) pump(false);
}

void PasteWriter::pump(bool woken) {
    waiting_ = false;
    while (pending() > 0) {
        // Woken without room: the child takes no more input at all.
        if (!process_.running() || (woken && process_.writeQueueRoom() == 0)) {
            // Nobody reads any more: what waits is dropped, as a send would be.
            pending_.clear();
            offset_ = 0;
            break;
        }
        const size_t room = process_.writeQueueRoom();
        const size_t n = std::min({room, chunkBytes, pending()});
        woken = false;
        if (n == 0) {
            waiting_ = true;
            std::weak_ptr<bool> alive = alive_;
            process_.whenWritable([this, alive] {
                if (auto a = alive.lock(); a && *a) pump(true);
            });
            return;
        }
        process_.send(std::span(pending_.data() + offset_, n));
        offset_ += n;
    }
    pending_.clear();
    pending_.shrink_to_fit();
    offset_ = 0;
    if (onDrained) onDrained();
}

} // namespace grelmark
