// File locations and the clip list.
#include "media_queries.h"

#include <set>
#include <system_error>

#include "command_failure.h"
#include "request_fields.h"

namespace velmor::standin {

namespace {

// Takes one page of `items` as asked for in the body's "pagination_request" and adds the
// "pagination_response" beside it under `list_key`.
Json paged(const Json& body, const char* list_key, Json items) {
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    // Without a pagination_request both values stay 0, which returns the whole list. object()
    // hands back a copy and page refers to it, so that copy has to live as long as this block.
    if (const auto request = RequestFields(body).object("pagination_request")) {
        const RequestFields page(*request);
        limit = page.count("limit", 0);
        offset = page.count("offset", 0);
    }
    // The total counts the full list, not the page, so a client can tell from it whether more
    // pages follow.
    const auto total = static_cast<std::int64_t>(items.size());
    Json page = Json::array();
    // Comparing i - offset with limit, not i with offset + limit, keeps huge request values from
    // overflowing. With 5 items, offset 4 and limit 2 only item 4 goes out; an offset at or past
    // total gives an empty page, not an error.
    for (std::int64_t i = offset; i < total && (limit == 0 || i - offset < limit); ++i)
        page.push_back(std::move(items[static_cast<size_t>(i)]));
    Json out = Json::object();
    out[list_key] = std::move(page);
    out["pagination_response"] = {{"total", total}, {"limit", limit}, {"offset", offset}};
    return out;
}

std::set<std::string> timeline_file_ids(const Session& session) {
    std::set<std::string> ids;
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips) ids.insert(clip.files.begin(), clip.files.end());
    return ids;
}

}  // namespace

Json file_locations(const Session& session, const Json& body) {
    const auto filters = RequestFields(body).text_list("file_filters").value_or(std::vector<std::string>{});
    bool timeline_only = false;
    // All_Files restricts nothing, so naming it beside OnTimeline_Files still leaves only the
    // timeline files, in whichever order the two come.
    for (const std::string& filter : filters) {
        if (filter == "OnTimeline_Files")
            timeline_only = true;
        else if (filter != "All_Files")
            throw CommandFailure(error_type::kInvalidRequest, "Unsupported file filter \"" + filter +
                                                                  "\" (use All_Files or OnTimeline_Files)");
    }
    const std::set<std::string> on_timeline = timeline_file_ids(session);
    Json items = Json::array();
    for (const SessionFile& file : session.files) {
        if (timeline_only && !on_timeline.contains(file.file_id)) continue;
        const auto path = session.absolute_path(file);
        // With the error_code overload a path that cannot be examined counts as offline; the other
        // overload could throw and lose the whole answer.
        std::error_code ec;
        const bool online = std::filesystem::is_regular_file(path, ec);
        items.push_back(
            {{"path", path.string()}, {"file_id", file.file_id}, {"info", {{"is_online", online}}}});
    }
    return paged(body, "file_locations", std::move(items));
}

Json clip_list(const Session& session, const Json& body) {
    std::set<std::string> listed;
    Json items = Json::array();
    for (const Track& track : session.tracks) {
        const std::vector<std::string> channels = channel_names(track.format);
        for (const Clip& clip : track.clips) {
            // Going by name alone drops no files, as check_clip_identity refuses a session in
            // which one name stands for different files.
            if (!listed.insert(clip.name).second) continue;
            // Indexing channels[ch] relies on read_clip's rule of one file per channel. A Stereo
            // clip Music_A yields two entries, Music_A.L and Music_A.R.
            for (size_t ch = 0; ch < clip.files.size(); ++ch)
                items.push_back({{"clip_full_name", channel_clip_name(clip.name, channels[ch])},
                                 {"file_id", clip.files[ch]},
                                 {"clip_root_name", clip.name}});
        }
    }
    return paged(body, "clips", std::move(items));
}

}  // namespace velmor::standin
