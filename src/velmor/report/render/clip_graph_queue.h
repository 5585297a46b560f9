// The clip graphs of a report drawn and compressed ahead of the page pass on all cores: the page pass takes
// them one after another in the order they were added, while the next few are being drawn on a pool of
// threads. At most a few pictures wait at any time, so a report of hundreds of clips never holds
// them all in memory.
#pragma once

#include <QImage>
#include <QThreadPool>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

#include "velmor/loudness/loudness_result.h"
#include "velmor/report/render/page_layout.h"

namespace velmor {

class ClipGraphQueue {
public:
    // `ahead`: how many graphs may be drawn or waiting beyond the one being taken; 0 means twice
    // the number of cores.
    explicit ClipGraphQueue(int ahead = 0);
    // Waits for the graphs being drawn (they read the records).
    ~ClipGraphQueue();
    ClipGraphQueue(const ClipGraphQueue&) = delete;
    ClipGraphQueue& operator=(const ClipGraphQueue&) = delete;

    // Adds the graph of `result` (which must outlive the queue) and returns its number. Drawing
    // starts once the page pass comes near it.
    std::size_t add(const LoudnessResult& result, bool include_st);

    // The graph with this number, as render_clip_graph_image draws it, compressed for the PDF;
    // waits for it if needed and throws what drawing it threw. Each graph is taken once.
    layout::DeflatedImage take(std::size_t number);

private:
    void start_up_to(std::size_t last);

    struct Job {
        const LoudnessResult* result;
        bool include_st;
        std::future<layout::DeflatedImage> picture;
    };
    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::size_t started_ = 0;  // jobs handed to the pool, from the first
    std::size_t ahead_;
    QThreadPool pool_;
};

}  // namespace velmor
