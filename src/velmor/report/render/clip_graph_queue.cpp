// Graphs drawn on a pool of their own threads (QPainter on a QImage is safe off the GUI thread).
// The pool is the queue's own, so a report never waits behind other work in the global pool.
#include "velmor/report/render/clip_graph_queue.h"

#include <QThread>
#include <algorithm>
#include <memory>

#include "common/error.h"
#include "velmor/report/render/clip_graph.h"

namespace velmor {

ClipGraphQueue::ClipGraphQueue(int ahead) {
    const int cores = std::max(1, QThread::idealThreadCount());
    ahead_ = std::size_t(ahead > 0 ? ahead : 2 * cores);
    pool_.setMaxThreadCount(cores);
}

ClipGraphQueue::~ClipGraphQueue() {
    pool_.clear();  // graphs not yet begun are not drawn
    pool_.waitForDone();
}

std::size_t ClipGraphQueue::add(const LoudnessResult& result, bool include_st) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{&result, include_st, {}});
    return jobs_.size() - 1;
}

void ClipGraphQueue::start_up_to(std::size_t last) {
    for (; started_ <= last && started_ < jobs_.size(); ++started_) {
        Job& job = jobs_[started_];
        auto task = std::make_shared<std::packaged_task<layout::DeflatedImage()>>(
            [result = job.result, include_st = job.include_st] {
                return layout::deflate_image(render_clip_graph_image(*result, include_st));
            });
        job.picture = task->get_future();
        pool_.start([task] { (*task)(); });
    }
}

layout::DeflatedImage ClipGraphQueue::take(std::size_t number) {
    std::future<layout::DeflatedImage> picture;
    {
        std::lock_guard lock(mutex_);
        if (number >= jobs_.size()) throw Error("the report asked for a graph it did not add");
        start_up_to(number + ahead_);
        if (!jobs_[number].picture.valid()) throw Error("the report asked for a graph twice");
        picture = std::move(jobs_[number].picture);
    }
    return picture.get();
}

}  // namespace velmor
