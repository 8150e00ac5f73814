#pragma once
// A template is a factory: calling it makes a fresh copy under the given parent.

#include <functional>

#include "platform/engine/object.h"

namespace Tessary {

using Prefab = std::function<Object&(Object& parent)>;

inline Object& Instantiate(const Prefab& prefab, Object& parent) { return prefab(parent); }

}  // namespace Tessary
