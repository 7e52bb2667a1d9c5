#include "base/util/Updateable.h"

#include <algorithm>
#include <vector>

namespace {

struct Registry {
    std::vector<Updateable*> objects;
    bool walking = false;
    bool holes = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Updateable::Updateable() { registry().objects.push_back(this); }

Updateable::~Updateable() {
    Registry& r = registry();
    auto it = std::find(r.objects.begin(), r.objects.end(), this);
    if (it == r.objects.end()) return;
    // During a walk the slot is emptied, not erased: the walk's index stays
    // valid. The holes go once the walk is over.
    if (r.walking) {
        *it = nullptr;
        r.holes = true;
    } else {
        r.objects.erase(it);
    }
}

void Updateable::updateAll(float dtMs) {
    Registry& r = registry();
    if (r.walking) return;  // an update that updates everything again
    r.walking = true;
    const size_t count = r.objects.size();
    for (size_t i = 0; i < count; ++i)
        if (Updateable* u = r.objects[i]) u->update(dtMs);
    r.walking = false;
    if (r.holes) {
        r.objects.erase(std::remove(r.objects.begin(), r.objects.end(), nullptr), r.objects.end());
        r.holes = false;
    }
}

size_t Updateable::count() {
    const Registry& r = registry();
    return static_cast<size_t>(std::count_if(r.objects.begin(), r.objects.end(), [](Updateable* u) { return u; }));
}
