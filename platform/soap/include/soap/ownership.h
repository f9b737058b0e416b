#pragma once
// What a data object's destructor does with what it owns: the slot is cleared before the
// object goes, so nothing reached during the destruction sees a pointer to a dying object.

#include <vector>

namespace soap {

template <class T>
void freeObject(T*& slot)
{
    T* owned = slot;
    slot = nullptr;
    delete owned;
}

template <class T>
void freeArray(std::vector<T*>& array)
{
    for (T*& item : array) freeObject(item);
    array.clear();
}

} // namespace soap
