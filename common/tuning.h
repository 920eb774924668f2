// The tuning constants of both programs and their layer: the numbers that
// trade time against memory or waiting, kept together so that a measurement
// can change them in one place.
#pragma once

namespace dos::layer {

// Tries a lock is waited for awake before the thread sleeps.
constexpr int lock_spins = 200;
// Tries a condition is waited for awake before the thread sleeps.
constexpr int condition_spins = 100;

// Unnamed temporaries the made-ahead stock holds at most.
constexpr int temp_stock_size = 16;

} // namespace dos::layer
