// What PTSLClient adds to a bare gRPC call: the same in-process service answers a media query
// of N file locations to the generated stub alone and to send_command (which also builds the
// header, parses the body and checks the error document). Prints both medians and their ratio.
//
//   ptsl_roundtrip_bench [FILE_LOCATIONS] [ROUNDS]
//
// Without arguments it runs two cases: a feature-size session (5,000 locations, 60 rounds) and
// a film-size one (150,000 locations, about 16 MB per answer, 5 rounds), which only gets through
// because the client accepts replies far beyond gRPC's default 4 MB.
#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "ptsl.grpc.pb.h"
#include "ptsl_client/ptsl_client.h"

namespace {

class MediaService : public ptsl::PTSL::Service {
public:
    explicit MediaService(int files) {
        velmor::Json body = velmor::Json::object();
        velmor::Json& list = body["file_locations"] = velmor::Json::array();
        for (int i = 0; i < files; ++i)
            list.push_back({{"path", "/Volumes/Media/Show/Audio Files/Scene_" + std::to_string(i) + ".L.wav"},
                            {"file_id", "id-" + std::to_string(i)},
                            {"info", {{"is_online", true}}}});
        body_ = body.dump();
    }
    grpc::Status SendGrpcRequest(grpc::ServerContext*, const ptsl::Request* request,
                                 ptsl::Response* response) override {
        if (request->header().command() == ptsl::CId_RegisterConnection)
            response->set_response_body_json(R"({"session_id":"bench"})");
        else
            response->set_response_body_json(body_);
        return grpc::Status::OK;
    }

    size_t body_bytes() const { return body_.size(); }

private:
    std::string body_;
};

// One case: the service answers `files` locations; both callers ask `rounds` times.
void run_case(int files, int rounds) {
    MediaService service(files);
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    auto server = builder.BuildAndStart();
    const std::string address = "127.0.0.1:" + std::to_string(port);

    // The bare call gets the same reply limit as the client, or large cases fail on it alone.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(velmor::MAX_REPLY_BYTES);
    auto stub = ptsl::PTSL::NewStub(
        grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments));
    velmor::PTSLClient client(address);
    client.connect();

    velmor::Json body = {{"file_filters", {"OnTimeline_Files"}},
                         {"pagination_request", {{"limit", 0}, {"offset", 0}}}};
    const std::string body_text = body.dump();
    std::vector<double> bare, ours;
    size_t sink = 0;
    // Alternate the two so both see the same machine load.
    for (int r = 0; r < rounds; ++r) {
        velmor::bench::Stopwatch watch;
        {
            grpc::ClientContext context;
            ptsl::Request request;
            request.mutable_header()->set_command(ptsl::CId_GetFileLocation);
            request.set_request_body_json(body_text);
            ptsl::Response response;
            const grpc::Status status = stub->SendGrpcRequest(&context, request, &response);
            if (!status.ok()) {
                std::fprintf(stderr, "bare gRPC call failed: %s\n", status.error_message().c_str());
                std::exit(1);
            }
            sink += response.response_body_json().size();
        }
        bare.push_back(watch.lap_ms());
        sink += client.send_command("CId_GetFileLocation", body, 120)["file_locations"].size();
        ours.push_back(watch.lap_ms());
    }
    server->Shutdown();
    const double b = velmor::bench::median(bare), o = velmor::bench::median(ours);
    std::printf("file locations per answer: %d (%.1f MB), rounds: %d (sink %zu)\n", files,
                service.body_bytes() / 1e6, rounds, sink);
    std::printf("bare gRPC call:          %8.3f ms (median)\n", b);
    std::printf("PTSLClient send_command: %8.3f ms (median)\n", o);
    std::printf("ratio send_command / bare call: %.2f\n", o / b);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1) {
            run_case(velmor::bench::int_argument(argc, argv, 1, 5000, 1),
                     velmor::bench::int_argument(argc, argv, 2, 60, 3));
            return 0;
        }
        run_case(5000, 60);
        std::printf("\n");
        run_case(150'000, 5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
