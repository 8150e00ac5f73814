#pragma once
// The operator's admin commands beside the studio's (admin_commands.h), for stopping what went
// wrong and helping a player, and the audit trail every admin change leaves:
//
//   gift disable CODE                  ends a (leaked) code now
//   ads remove ID                      a creative and its counts
//   media remove NAME                  wall remove PACKAGE
//   config set-key KEY VALUE           one top-level key (VALUE is JSON, else text)
//   player show ID|EMAIL               balances, devices, referral, last seen
//   player adjust ID --coins N --reason TEXT
//   player delete ID                   the record, devices, e-mail and events go; the counts stay
//   audit [--limit 50]                 who changed what, and when

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "storage.h"

namespace Tessary::Server {

void AddOperatorCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action);

// Writes one audit row in the admin command's own transaction: who ran it (the login name, and
// the sudo caller), the command and what it changed.
void Audit(StorageTx& tx, const std::string& command, const std::string& detail);
std::string AuditActor();

// What replacing a configuration document changed, by top-level key: "added A; changed B;
// removed C", or "nothing changed".
std::string DescribeDocumentChange(const std::string& before, const std::string& after);

}  // namespace Tessary::Server
