#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/ReceiveQueue.h"

// The queue between a receiver's reader thread and the dialog's thread: bounded, a serial reader
// lets the oldest blocks go, a network reader waits for room and can still be closed at once.

namespace {

constexpr size_t BLOCK_BYTES = 1000;
constexpr size_t BLOCKS_IN_BOUND = CReceiveQueue::BOUND_BYTES / BLOCK_BYTES;

/// Block `number`: BLOCK_BYTES bytes that say which block they are.
std::string Block(size_t number) {
    std::string text = "<" + std::to_string(number) + ">";
    text.resize(BLOCK_BYTES, static_cast<char>('a' + number % 26));
    return text;
}

std::string PopAll(CReceiveQueue& queue) {
    std::string all;
    std::vector<char> block;
    while (queue.Pop(block))
        all.append(block.begin(), block.end());
    return all;
}

/// Waits until `condition` holds; the bound only keeps a broken queue from hanging the test.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(ReceiveQueue, ASerialReaderPastTheBoundLetsTheOldestBlocksGoAndCountsThem) {
    struct Case {
        size_t blocks;   // handed over while nobody takes any
        size_t dropped;  // oldest blocks let go
    };
    const Case cases[] = {
        {BLOCKS_IN_BOUND, 0},      // exactly full
        {BLOCKS_IN_BOUND + 1, 1},  // one too many
        {3 * BLOCKS_IN_BOUND, 2 * BLOCKS_IN_BOUND},
    };
    for (const Case& c : cases) {
        CReceiveQueue queue;
        std::string newest;
        for (size_t i = 0; i < c.blocks; ++i) {
            const std::string block = Block(i);
            queue.OnReceive(block.data(), static_cast<int>(block.size()));
            if (i >= c.dropped)
                newest += block;
        }
        EXPECT_EQ(queue.DroppedBlocks(), c.dropped) << c.blocks;
        EXPECT_EQ(queue.DroppedBytes(), c.dropped * BLOCK_BYTES) << c.blocks;
        EXPECT_LE(queue.HighWaterBytes(), CReceiveQueue::BOUND_BYTES) << c.blocks;
        EXPECT_EQ(queue.QueuedBytes(), newest.size()) << c.blocks;
        EXPECT_EQ(PopAll(queue), newest) << "the newest stay, in order; " << c.blocks;
        EXPECT_EQ(queue.QueuedBytes(), 0u);
    }
}

TEST(ReceiveQueue, ABlockLargerThanTheBoundIsTakenAloneAndAnEmptyBlockCostsNothing) {
    CReceiveQueue queue;
    const std::string small = Block(1);
    queue.OnReceive(small.data(), static_cast<int>(small.size()));
    const std::string huge(CReceiveQueue::BOUND_BYTES + 10, '$');
    queue.OnReceive(huge.data(), static_cast<int>(huge.size()));
    EXPECT_EQ(queue.DroppedBlocks(), 1u);
    queue.OnReceive(nullptr, 0);
    EXPECT_EQ(queue.Blocks(), 2u);
    EXPECT_EQ(PopAll(queue), huge);
}

TEST(ReceiveQueueThreads, ANetworkReaderWaitsForRoomAndLosesNothing) {
    CReceiveQueue queue;
    std::atomic<int> wakes{0};
    queue.SetWake([&wakes]() { ++wakes; });
    const std::atomic<bool> never{false};
    constexpr size_t BLOCKS = 3 * BLOCKS_IN_BOUND;
    std::atomic<size_t> handed{0};
    std::thread reader([&]() {
        for (size_t i = 0; i < BLOCKS; ++i) {
            const std::string block = Block(i);
            EXPECT_EQ(queue.OnReceiveWaiting(block.data(), static_cast<int>(block.size()), never),
                      0);
            ++handed;
        }
    });
    // Nobody takes anything: the reader fills the queue and then waits.
    ASSERT_TRUE(WaitUntil([&]() { return handed.load() == BLOCKS_IN_BOUND; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it would go on now if it could
    EXPECT_EQ(handed.load(), BLOCKS_IN_BOUND);

    std::string expected;
    for (size_t i = 0; i < BLOCKS; ++i)
        expected += Block(i);
    std::string taken;
    std::vector<char> block;
    while (taken.size() < expected.size()) {
        if (queue.Pop(block))
            taken.append(block.begin(), block.end());
        else
            std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(queue.DroppedBlocks(), 0u);
    EXPECT_LE(queue.HighWaterBytes(), CReceiveQueue::BOUND_BYTES);
    EXPECT_EQ(static_cast<size_t>(wakes.load()), BLOCKS);
}

TEST(ReceiveQueueThreads, AWaitingReaderGivesUpItsBlockAtOnceWhenItIsClosed) {
    CReceiveQueue queue;
    const std::atomic<bool> never{false};
    for (size_t i = 0; i < BLOCKS_IN_BOUND; ++i) {
        const std::string block = Block(i);
        queue.OnReceiveWaiting(block.data(), static_cast<int>(block.size()), never);
    }
    std::atomic<bool> closing{false};
    std::atomic<int> result{-1};
    std::thread reader([&]() {
        const std::string block = Block(BLOCKS_IN_BOUND);
        result = queue.OnReceiveWaiting(block.data(), static_cast<int>(block.size()), closing);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), -1) << "a full queue keeps the reader waiting";
    closing = true;
    queue.WakeWaiting();
    reader.join();  // ends without anybody taking a block
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(queue.Blocks(), BLOCKS_IN_BOUND) << "the refused block was not queued";
    EXPECT_EQ(queue.DroppedBlocks(), 0u);
}
