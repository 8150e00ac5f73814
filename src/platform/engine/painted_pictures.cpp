#include "platform/engine/painted_pictures.h"

#include <future>
#include <map>
#include <mutex>

namespace Tessary {
namespace {

struct Painted {
    std::mutex mutex;
    std::map<std::string, std::shared_future<std::shared_ptr<const PixelBuffer>>> pictures;
};

Painted& Store() {
    static Painted painted;
    return painted;
}

}  // namespace

void PaintAhead(const std::string& key, Painter paint) {
    Painted& p = Store();
    std::lock_guard lock(p.mutex);
    if (p.pictures.count(key)) return;
    p.pictures[key] = std::async(std::launch::async, std::move(paint)).share();
}

std::shared_ptr<const PixelBuffer> TakePainted(const std::string& key, const Painter& paint) {
    std::shared_future<std::shared_ptr<const PixelBuffer>> picture;
    {
        Painted& p = Store();
        std::lock_guard lock(p.mutex);
        auto it = p.pictures.find(key);
        if (it == p.pictures.end()) {
            std::promise<std::shared_ptr<const PixelBuffer>> now;
            now.set_value(paint());
            it = p.pictures.emplace(key, now.get_future().share()).first;
        }
        picture = it->second;
    }
    return picture.get();
}

}  // namespace Tessary
