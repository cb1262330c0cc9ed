/*
 * Turns the wallet's incoming transfers and the node's troubles into numbered notices, keeps the
 * memory that stops repeats, and serves the latest ones as JSON. afterWalletPoll and
 * needsAttention both end in publish, which numbers, saves and then holds the notices. memoryTurn_
 * covers the memory and its file, heldMu_ what readers see; where both are needed, memoryTurn_ is
 * taken first.
 */
#include "notice/chain_notices.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "http/responses.h"
#include "http/url_path.h"
#include "notice/notice_memory_file.h"
#include "platform/log.h"
#include "util/text.h"

namespace lanvex {

ChainNotices::ChainNotices(std::filesystem::path chainData, NoticeChain chain, std::shared_ptr<const NoticeSettings> settings)
    : chainData_(std::move(chainData)), chain_(std::move(chain)), settings_(std::move(settings)) {
  if (auto kept = readNoticeMemory(chainData_)) {
    if (*kept) memory_ = std::move(**kept);
  } else {
    logLine(kept.error().message + ": " + (chainData_ / noticeMemoryFileName).string());
  }
  // Readers learn the last number of the earlier run, though none of its notices are held.
  latest_ = memory_.lastId;
}

void ChainNotices::afterWalletPoll(const WalletMarks& marks, std::uint64_t chainHeight,
                                   const std::function<std::optional<IncomingTransfers>()>& read) {
  // An empty address means there is no wallet to read.
  if (marks.address.empty() || marks == lastRead_) return;
  const std::optional<IncomingTransfers> incoming = read();
  if (!incoming) return;
  // Set only after a successful reading, so that a failed one is tried again with the same marks.
  lastRead_ = marks;
  const bool amounts = settings_ && settings_->showAmounts();
  // Taken after read(), so a slow reading does not hold up needsAttention.
  const std::lock_guard turn(memoryTurn_);
  const NoticeMemory before = memory_;
  std::vector<std::pair<NoticeKind, std::string>> made;
  for (const IncomingNotice& arrival : takeIncoming(memory_, incoming->address, chainHeight, incoming->entries)) {
    const auto amount = amounts ? std::optional<std::uint64_t>(arrival.amount) : std::nullopt;
    made.emplace_back(arrival.kind, arrival.kind == NoticeKind::block ? blockFoundBody(chain_, amount) : paymentBody(chain_, amount));
  }
  // A first reading changes the memory without making a notice, and that has to be saved too.
  if (!made.empty() || memory_ != before) publish(made);
}

void ChainNotices::needsAttention(std::string_view reason) {
  const std::lock_guard turn(memoryTurn_);
  publish({{NoticeKind::attention, attentionBody(chain_, reason)}});
}

void ChainNotices::publish(const std::vector<std::pair<NoticeKind, std::string>>& made) {
  std::vector<Notice> notices;
  // Counted up before use, so the first notice is 1 and asking after 0 gives all that are held.
  for (const auto& [kind, body] : made) notices.push_back({++memory_.lastId, kind, std::string(noticeTitle(kind)), body});
  // Kept before it is shown: a notice the memory does not know could come again after a restart.
  // One that cannot be kept is shown all the same, since what it tells has happened.
  if (const Status saved = saveNoticeMemory(chainData_, memory_); !saved) {
    // Logged once per run of failures; the next good save arms it again.
    if (!saveFailing_) logLine("notices could not be kept: " + saved.error().message);
    saveFailing_ = true;
  } else {
    saveFailing_ = false;
  }
  // The number and the notices change under one lock, so a reader never sees a `latest` whose
  // notice is still to come.
  const std::lock_guard lock(heldMu_);
  latest_ = memory_.lastId;
  for (Notice& notice : notices) held_.push_back(std::move(notice));
  while (held_.size() > heldNoticeLimit) held_.pop_front();
}

NoticeList ChainNotices::after(std::uint64_t id) const {
  const std::lock_guard lock(heldMu_);
  NoticeList list{latest_, {}};
  for (const Notice& notice : held_) {
    if (notice.id > id) list.notices.push_back(notice);
  }
  return list;
}

void ChainNotices::serveNotices(http::Request& request, http::Response& response) const {
  std::uint64_t id = 0;
  const std::optional<std::string_view> asked = http::queryParameter(request.query, "after");
  // Without "after" the id stays 0; an empty or negative value is refused.
  if (asked && !parseDecimal(*asked, id)) return http::writeError(response, 400, "ask for the notices after a number");
  const NoticeList list = after(id);
  boost::json::array notices;
  for (const Notice& notice : list.notices) {
    notices.push_back(boost::json::object{
        {"id", notice.id}, {"kind", noticeKindName(notice.kind)}, {"title", notice.title}, {"body", notice.body}});
  }
  http::writeJSON(response, 200, boost::json::object{{"latest", list.latest}, {"notices", std::move(notices)}});
}

}  // namespace lanvex
