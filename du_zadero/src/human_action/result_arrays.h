// Ownership rules shared by the copy and the delete of results: every array
// member is a pointer with an element count, allocated with array new.
#pragma once

#include <cstring>
#include <new>

namespace dovoradad {

// Set on the calling thread when an allocation of a result copy fails (the
// member it was for stays absent): the exported copy then answers -4.
inline thread_local bool t_copy_allocation_failed = false;

// A nothrow allocation's result, its failure noted.
template <typename T>
T* NoteAllocation(T* allocated) {
  if (allocated == nullptr) t_copy_allocation_failed = true;
  return allocated;
}

template <typename T>
void FreeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

// Copies (src, src_count) into dst, whose buffer holds dst_count elements.
// The buffer is reused only when the counts are equal; an allocation failure
// leaves dst null. The caller stores the new count (two arrays may share one
// count, so each is sized against the count the destination had before).
template <typename T>
void CopyArrayBuffer(T*& dst, int dst_count, const T* src, int src_count) {
  if (src_count < 0) src_count = 0;
  if (src_count == 0 || src == nullptr || dst_count != src_count) FreeArray(dst);
  if (src == nullptr || src_count == 0) return;
  if (dst == nullptr) dst = NoteAllocation(new (std::nothrow) T[static_cast<size_t>(src_count)]);
  if (dst != nullptr) std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(src_count));
}

// The array rule for a member with a count of its own.
template <typename T>
void CopyArray(T*& dst, int& dst_count, const T* src, int src_count) {
  CopyArrayBuffer(dst, dst_count, src, src_count);
  dst_count = src_count < 0 ? 0 : src_count;
}

// Sizes an owned element array for src_count elements: freed with what its
// elements own when the count changes, allocated zero-filled when absent.
// A failed allocation leaves the array null with the count set.
template <typename T, typename FreeElement>
void SizeElementArray(T*& array, int& count, int src_count, FreeElement free_element) {
  if (src_count < 0) src_count = 0;
  if (count != src_count && array != nullptr) {
    for (int i = 0; i < count; ++i) free_element(array[i]);
    FreeArray(array);
  }
  if (src_count > 0 && array == nullptr) {
    array = NoteAllocation(new (std::nothrow) T[static_cast<size_t>(src_count)]());
  }
  count = src_count;
}

// A source count that a null array or a negative value makes meaningless
// copies as 0.
inline int UsableCount(const void* array, int count) {
  return array == nullptr || count < 0 ? 0 : count;
}

}  // namespace dovoradad
