#include "operations.h"

#include "platform/application.h"
#include "platform/json.h"

namespace Tessary::Server {

void RegisterOperations(HttpServer& server, Storage* storage) {
    server.Route("GET", "/readyz", [&server, storage](const HttpRequest& request) {
        if (request.path != "/readyz") return HttpResponse::Text(404, "not found\n");
        // A balancer stops sending new work here while the requests in flight finish.
        if (server.IsDraining()) return HttpResponse::Text(503, "stopping\n");
        if (!storage) return HttpResponse::Text(200, "ready\n");
        // A query, not only Ready(): a database that went away since the start answers no query.
        if (storage->Run(TxKind::Read, "readiness check", [](StorageTx& tx) { tx.Query("SELECT 1"); }))
            return HttpResponse::Text(200, "ready\n");
        const std::string reason = storage->Reason();
        return HttpResponse::Text(503, "database unavailable: " + (reason.empty() ? "it answers no query" : reason) + "\n");
    });
    server.Route("GET", "/version", [](const HttpRequest& request) {
        if (request.path != "/version") return HttpResponse::Text(404, "not found\n");
        JsonWriter out;
        out.BeginObject().Key("version").WriteString(Application::version());
        out.Key("commit").WriteString(Application::commit()).EndObject();
        return HttpResponse::Json(200, out.Take() + "\n");
    });
}

}  // namespace Tessary::Server
