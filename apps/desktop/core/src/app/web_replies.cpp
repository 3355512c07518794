// The tasks that ask the web service and its media store for one
// connection, and how their answers are applied.

#include <utility>

#include <fmt/format.h>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/open_address.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop {
namespace {

// Both the size asked for by nick and the side the decoder is given.
constexpr std::uint32_t AVATAR_SIZE = 72;

// Moves the images out of the picture. Whatever is neither still nor animated becomes Failed.
PictureEntry entry_of(Picture picture) {
  if (auto* still = std::get_if<Picture::Still>(&picture.value)) return {PictureEntry::Still{std::move(still->image)}};
  if (auto* a = std::get_if<Picture::Animated>(&picture.value))
    return {PictureEntry::Animated{std::move(a->animation), std::move(a->first_frame)}};
  return {PictureEntry::Failed{}};
}

}  // namespace

// Fills only the hooks that are still empty, so one set beforehand stays. The hooks live in the
// view and therefore hold it weakly; a shared pointer would keep it alive through itself. A shared
// pointer must already own the view when this runs, or the weak pointers stay empty.
void AppView::fill_hooks() {
  std::weak_ptr<AppView> weak = weak_from_this();
  if (!hooks_.notify_messages) {
    hooks_.notify_messages = [weak](const ConnectionKey& key, std::deque<chat::Notification> messages,
                                    std::string own_nick) {
      if (auto v = weak.lock()) v->notify_messages(key, messages, own_nick);
    };
  }
  if (!hooks_.notify_presence) {
    hooks_.notify_presence = [weak](const ConnectionKey& key, std::vector<NetEvent> events) {
      if (auto v = weak.lock()) v->notify_presence(key, std::move(events));
    };
  }
  // The two notification hooks above work without jobs; the web hooks below do not and are left as
  // they were.
  if (!ports_.jobs) return;
  std::shared_ptr<Jobs> jobs = ports_.jobs;
  // The hooks keep this reference, so the executor must outlive them.
  UiExecutor& ex = ports_.executor;
  if (!hooks_.profiles_task) {
    // The reply carries the key and generation it was asked for, so apply_profiles_reply can find
    // the right chat or drop it. The web access must be set, as the job dereferences it.
    hooks_.profiles_task = [&ex, weak, jobs](std::vector<std::string> nicks, const ConnectionKey& key,
                                             std::uint64_t gen, WebAccess web) {
      run_job(
          ex, weak, [jobs, web, nicks = std::move(nicks)]() mutable { return jobs->profiles(*web, std::move(nicks)); },
          [key, gen, web](AppView& v, std::expected<proto::Profiles, std::string> reply) {
            v.apply_profiles_reply(key, gen, web, std::move(reply));
          });
    };
  }
  if (!hooks_.account_task) {
    hooks_.account_task = [&ex, weak, jobs](const ConnectionKey& key, std::uint64_t gen, WebAccess web) {
      run_job(
          ex, weak, [jobs, web] { return jobs->role(*web); },
          [key, gen](AppView& v, std::string role) { v.apply_role_reply(key, gen, role); });
    };
  }
  if (!hooks_.admin_task) {
    hooks_.admin_task = [&ex, weak, jobs](chat::AdminRequest request, std::string verb, WebAccess web) {
      // No key or generation goes along, since the answer only ever becomes a notice and touches
      // no chat.
      run_job(
          ex, weak, [jobs, web, request = std::move(request)] { return jobs->admin(*web, request); },
          [verb = std::move(verb)](AppView& v, std::expected<void, std::string> result) {
            v.show_admin_failure(verb, result);
          });
    };
  }
}

void AppView::apply_profiles_reply(const ConnectionKey& key, std::uint64_t gen, const WebAccess& web,
                                   std::expected<proto::Profiles, std::string> reply) {
  if (!reply) {
    std::string host = web ? address_origin(web->web) : std::string();
    if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    core::logger(APP_TARGET)->warn("couldn't ask {} how people show: {}", host, reply.error());
    return;
  }
  // When no chat answers to this key and generation, the reply is dropped.
  auto found = chat_for(key, gen);
  if (!found) return;
  found->first->apply_profiles(*reply, web ? std::string_view(web->web) : std::string_view());
  refresh();
}

void AppView::apply_role_reply(const ConnectionKey& key, std::uint64_t gen, const std::string& role) {
  if (auto found = chat_for(key, gen)) session::set_role(*found->first, role);
  redraw();
}

// Success shows nothing. The verb completes the sentence of the notice.
void AppView::show_admin_failure(const std::string& verb, const std::expected<void, std::string>& result) {
  if (result) return;
  notice = fmt::format("Couldn't {}: {}", verb, result.error());
  redraw();
}

// ---- pictures and previews

void AppView::reset_media(std::uint64_t epoch) {
  // What the old record held is released with the next frame.
  media.retire_all();
  // The new record takes over the retired pictures, so they outlive the old one. The new epoch
  // makes the store and settle methods ignore answers to requests from before.
  media = MediaState(epoch, media.take_retired());
}

// Fetches and decodes in one job, then stores the result under the epoch read at the start. The
// callers must have checked that jobs and media_client are set, as both are dereferenced in the
// job. An avatar_side of 0 decodes the picture as it is; a larger one decodes an avatar with that
// side.
void AppView::start_picture_task(std::string key, std::function<SharedBytes(Jobs&, const MediaClient&)> fetch,
                                 int avatar_side) {
  std::shared_ptr<Jobs> jobs = ports_.jobs;
  std::shared_ptr<const PictureDecoder> decoder = ports_.decoder;
  const std::uint64_t epoch = media.epoch();
  run_job(
      ports_.executor, weak_from_this(),
      [jobs, client = media_client, decoder, fetch = std::move(fetch), avatar_side]() -> Picture {
        SharedBytes bytes = fetch(*jobs, *client);
        if (!bytes || !decoder) return {};
        return avatar_side > 0 ? decoder->decode_avatar(*bytes, avatar_side) : decoder->decode(*bytes);
      },
      [epoch, key = std::move(key)](AppView& v, Picture picture) {
        std::chrono::milliseconds play_for{0};
        // The playing time and the kind are read first, because entry_of moves the contents out of
        // the picture.
        if (const auto* a = std::get_if<Picture::Animated>(&picture.value)) play_for = a->play_for;
        const bool animated = std::holds_alternative<Picture::Animated>(picture.value);
        v.store_picture(epoch, key, entry_of(std::move(picture)));
        if (!animated) return;
        // Once the animation has played, settle_picture is called for it. The timer holds the view
        // weakly and carries the epoch, so it does nothing after the view goes or the media is
        // reset.
        v.ports_.executor.post_after(play_for, [weak = v.weak_from_this(), epoch, key] {
          if (auto view = weak.lock()) view->settle_picture(epoch, key);
        });
      });
}

void AppView::request_attachment_picture(std::string key, proto::File file, std::uint32_t width) {
  // ask stands last, so it is reached only when a client and jobs exist and no picture is stored
  // yet. The avatar and preview requests keep the same order.
  if (!media_client || !ports_.jobs || media.picture(key) || !media.ask(key)) return;
  start_picture_task(std::move(key), [file = std::move(file), width](Jobs& jobs, const MediaClient& client) {
    return jobs.media(client, file, width);
  });
}

// The key is built from the nick and the address together. With an address the picture is fetched
// from there, otherwise by nick.
void AppView::request_avatar(std::string_view nick, std::optional<std::string> address) {
  std::string key = avatar_key(nick, address);
  if (!media_client || !ports_.jobs || media.picture(key) || !media.ask(key)) return;
  start_picture_task(std::move(key), [nick = std::string(nick), address = std::move(address)](
                                         Jobs& jobs, const MediaClient& client) {
    return address ? jobs.media_at(client, *address) : jobs.avatar(client, nick, AVATAR_SIZE);
  }, static_cast<int>(AVATAR_SIZE));
}

void AppView::request_preview(proto::File file) {
  // The request is asked under preview_request(url), while the preview itself is looked up and
  // stored under the plain url.
  if (!media_client || !ports_.jobs || media.preview(file.url) || !media.ask(preview_request(file.url))) return;
  std::shared_ptr<Jobs> jobs = ports_.jobs;
  const std::uint64_t epoch = media.epoch();
  // Copied before the file moves into the job, because the reply needs it as its key.
  std::string url = file.url;
  run_job(
      ports_.executor, weak_from_this(),
      [jobs, client = media_client, file = std::move(file)] { return jobs->preview(*client, file); },
      [epoch, url = std::move(url)](AppView& v, SharedPreview preview) {
        v.store_preview(epoch, url, std::move(preview));
      });
}

void AppView::store_picture(std::uint64_t epoch, std::string key, PictureEntry entry) {
  // The media was reset after this was requested, so the picture belongs to the old record.
  if (epoch != media.epoch()) return;
  media.store_picture(std::move(key), std::move(entry));
  redraw();
}

void AppView::settle_picture(std::uint64_t epoch, std::string_view key) {
  if (epoch != media.epoch()) return;
  // Redraws only when settling reports a change.
  if (media.settle_picture(key)) redraw();
}

void AppView::store_preview(std::uint64_t epoch, std::string url, SharedPreview preview) {
  if (epoch != media.epoch()) return;
  media.store_preview(std::move(url), std::move(preview));
  redraw();
}

}  // namespace velk::desktop
