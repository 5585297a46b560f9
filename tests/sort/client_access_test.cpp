// The scan's client accessor: once cut (at quit, before the window goes) it never calls its
// source again, and cutting waits for a read in progress, so a parked scan cannot be inside the
// window's accessor while the window is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "velmor/sort/session_scan_worker.h"

using namespace velmor;

TEST(ClientAccess, CutWaitsForAReadAndStopsLaterOnes) {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false}, left{false};
    auto access = ClientAccess::make([&] {
        ++calls;
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        left = true;
        return std::shared_ptr<PTSLClient>();
    });
    std::thread reader([&] { access->get(); });
    while (!inside) std::this_thread::yield();
    ClientAccess::cut_all();
    EXPECT_TRUE(left);  // the read in progress ended before the cut returned
    reader.join();
    EXPECT_EQ(access->get(), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(ClientAccess, CutAllReachesEveryLiveAccessor) {
    int calls = 0;
    auto a = ClientAccess::make([&] {
        ++calls;
        return std::shared_ptr<PTSLClient>();
    });
    auto b = ClientAccess::make([&] {
        ++calls;
        return std::shared_ptr<PTSLClient>();
    });
    a->get();
    ClientAccess::cut_all();
    a->get();
    b->get();
    EXPECT_EQ(calls, 1);
}
