#pragma once

namespace tvl::intrusive {

// Lists of records that carry their own links: `next`, and `prev` pointing
// at the previous record's `next` or at the list head, so a record leaves
// its list without knowing the head. Constant time, no allocation.

template <typename T>
void push_front(T*& head, T& record) {
    record.next = head;
    if (head != nullptr) head->prev = &record.next;
    head = &record;
    record.prev = &head;
}

// Does nothing for a record on no list.
template <typename T>
void unlink(T& record) {
    if (record.prev == nullptr) return;
    *record.prev = record.next;
    if (record.next != nullptr) record.next->prev = record.prev;
    record.next = nullptr;
    record.prev = nullptr;
}

// Links `record` after `at` (which is on a list).
template <typename T>
void insert_after(T& at, T& record) {
    record.next = at.next;
    if (at.next != nullptr) at.next->prev = &record.next;
    at.next = &record;
    record.prev = &at.next;
}

// Links `record` in front of `at` (which is on a list).
template <typename T>
void insert_before(T& at, T& record) {
    record.prev = at.prev;
    record.next = &at;
    *at.prev = &record;
    at.prev = &record.next;
}

}  // namespace tvl::intrusive
