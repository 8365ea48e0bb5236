// Order-keeping class lists: the members of each context class in the order
// they joined, kept in one pool of places.
#pragma once

#include <cstdint>

namespace oligotally {

// A class list lives in a block of pool places: members in list order,
// with holes where members left, until the block is laid out afresh.
struct class_list {
    uint32_t begin = 0;  // first place of the block in pool
    uint32_t len = 0;    // places used: members and holes
    uint32_t cap = 0;    // places in the block
    uint32_t size = 0;   // members
    uint32_t version = 0;  // changes whenever the list does
};

}  // namespace oligotally
