/*
 * Follows one program's media session through the Windows Runtime and reports its track and play
 * state. MediaSessionPlayer starts a SessionWatch on a thread; the watch gets the session manager,
 * picks the session whose application id matches the image name, reports what it reads and sleeps
 * until an event wakes it. The runtime's callbacks only set events, and the stop request is one
 * more event in the same waits. The runtime's entry points are loaded at run time, so a player may
 * be started only after mediaSessionManagerAvailable has returned true.
 */
#include "spotify/local_player/media_session_player_win32.h"

#include "spotify/local_player/follower_thread_win32.h"
#include "spotify/local_player/media_session_app_id.h"

#include <windows.h>

#include <inspectable.h>
#include <winstring.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace tb {
namespace {

// The few interfaces of Windows.Media.Control that are used, declared here since the
// toolchain's headers lack that namespace. Slots that are never called keep their place in
// the table under a placeholder name. Identifiers of generic instances are derived from
// their type signatures as the Windows Runtime does (a name-based UUID of the signature).

struct EventToken {
    std::int64_t value = 0;
};

constexpr IID kManagerStatics = {
    0x2050c4ee, 0x11a0, 0x57de, {0xae, 0xd7, 0xc9, 0x7c, 0x70, 0x33, 0x82, 0x45}};
// AsyncOperationCompletedHandler<GlobalSystemMediaTransportControlsSessionManager>
constexpr IID kManagerCompleted = {
    0x10f0074e, 0x923d, 0x5510, {0x8f, 0x4a, 0xdd, 0xe3, 0x77, 0x54, 0xca, 0x0e}};
// AsyncOperationCompletedHandler<GlobalSystemMediaTransportControlsSessionMediaProperties>
constexpr IID kPropertiesCompleted = {
    0x84593a3d, 0x951a, 0x55b6, {0x83, 0x53, 0x52, 0x05, 0xe5, 0x77, 0x79, 0x7b}};
// TypedEventHandler<GlobalSystemMediaTransportControlsSessionManager, SessionsChangedEventArgs>
constexpr IID kSessionsChanged = {
    0x2e2a8630, 0xdc8c, 0x530a, {0x97, 0x46, 0xbc, 0x98, 0x4d, 0x4b, 0x02, 0x9e}};
// TypedEventHandler<GlobalSystemMediaTransportControlsSession, MediaPropertiesChangedEventArgs>
constexpr IID kMediaPropertiesChanged = {
    0x0f2ce2b7, 0xafa7, 0x5ed0, {0x8c, 0xb6, 0x8c, 0x40, 0xcf, 0x9b, 0x3a, 0x5f}};
// TypedEventHandler<GlobalSystemMediaTransportControlsSession, PlaybackInfoChangedEventArgs>
constexpr IID kPlaybackInfoChanged = {
    0x2bdf1426, 0xd41f, 0x5896, {0x89, 0x7f, 0xef, 0xc0, 0xb0, 0xfa, 0x73, 0x92}};
constexpr IID kAgileObject = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};
constexpr IID kUnknown = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr std::int32_t kPlaybackStatusPlaying = 4;

// IAsyncOperation<T>, T a runtime class: GetResults gives its default interface.
struct AsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    // The result's type varies with T, hence the void**; the caller passes outVoid() of a Ref
    // whose type must be T's default interface.
    virtual HRESULT STDMETHODCALLTYPE GetResults(void** results) = 0;
};

struct ManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestAsync(AsyncOperation** operation) = 0;
};

// The table is declared only as far as the last slot used; a call depends on nothing but its
// slot's position, so later methods can be left out.
struct SessionList : IInspectable { // IVectorView<GlobalSystemMediaTransportControlsSession>
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IInspectable** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

struct SessionManager : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSession(IInspectable** session) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSessions(SessionList** sessions) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_CurrentSessionChanged(IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_CurrentSessionChanged(EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SessionsChanged(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SessionsChanged(EventToken token) = 0;
};

struct PlaybackInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Controls(IInspectable** controls) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PlaybackStatus(std::int32_t* status) = 0;
};

struct MediaProperties : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Title(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Subtitle(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AlbumArtist(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Artist(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AlbumTitle(HSTRING* text) = 0;
};

// Declaration order is the binary contract. IInspectable fills slots 0 to 5, the four getters 6 to
// 9, the fifteen commands 10 to 24 and the timeline pair 25 and 26, which puts
// add_PlaybackInfoChanged at 27 and add_MediaPropertiesChanged at 29. Removing or reordering a
// line would make later calls land on the wrong method.
struct Session : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(AsyncOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimelineProperties(IInspectable** properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlaybackInfo(PlaybackInfo** info) = 0;
    // TryPlayAsync to TryChangePlaybackPositionAsync, fifteen commands never sent from here.
    virtual void unusedCommand1() = 0;
    virtual void unusedCommand2() = 0;
    virtual void unusedCommand3() = 0;
    virtual void unusedCommand4() = 0;
    virtual void unusedCommand5() = 0;
    virtual void unusedCommand6() = 0;
    virtual void unusedCommand7() = 0;
    virtual void unusedCommand8() = 0;
    virtual void unusedCommand9() = 0;
    virtual void unusedCommand10() = 0;
    virtual void unusedCommand11() = 0;
    virtual void unusedCommand12() = 0;
    virtual void unusedCommand13() = 0;
    virtual void unusedCommand14() = 0;
    virtual void unusedCommand15() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_TimelinePropertiesChanged(IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_TimelinePropertiesChanged(EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PlaybackInfoChanged(IUnknown* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PlaybackInfoChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MediaPropertiesChanged(IUnknown* handler,
                                                                 EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MediaPropertiesChanged(EventToken token) = 0;
};

// The Windows Runtime's entry points, from combase.dll, which systems before Windows 8 lack.
struct Runtime {
    HRESULT(WINAPI* initialize)(int type) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* getActivationFactory)(HSTRING name, REFIID iid, void** factory) = nullptr;
    HRESULT(WINAPI* createString)(const wchar_t* text, UINT32 length, HSTRING* string) = nullptr;
    HRESULT(WINAPI* deleteString)(HSTRING string) = nullptr;
    const wchar_t*(WINAPI* rawBuffer)(HSTRING string, UINT32* length) = nullptr;
    // True only when all six functions were found; until then the pointers may be null and must
    // not be called.
    bool loaded = false;
};

// F is deduced from the field, so the field's declared signature is the one used for the call and
// has to match the export. A missing export leaves the pointer null.
template <class F> void resolve(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once and kept: runtime objects may live until the process ends.
const Runtime& runtime() {
    // A local static is initialized once even when several threads arrive together, which matters
    // because the availability check and the watch use it from different threads.
    static const Runtime loaded = [] {
        Runtime r;
        // The flag limits the search to the system directory, so a combase.dll beside the program
        // is not picked up.
        HMODULE module = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr)
            return r;
        resolve(module, "RoInitialize", r.initialize);
        resolve(module, "RoUninitialize", r.uninitialize);
        resolve(module, "RoGetActivationFactory", r.getActivationFactory);
        resolve(module, "WindowsCreateString", r.createString);
        resolve(module, "WindowsDeleteString", r.deleteString);
        resolve(module, "WindowsGetStringRawBuffer", r.rawBuffer);
        r.loaded = r.initialize && r.uninitialize && r.getActivationFactory && r.createString &&
                   r.deleteString && r.rawBuffer;
        return r;
    }();
    return loaded;
}

constexpr int kMultithreaded = 1; // RO_INIT_MULTITHREADED
constexpr wchar_t kManagerClass[] =
    L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";

// Owns one COM reference and releases it on destruction. It never calls AddRef itself: a pointer
// stored through out() must already carry the reference that the Ref takes over.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset() {
        if (p_ != nullptr)
            p_->Release();
        p_ = nullptr;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out() {
        // Releasing the old pointer first lets the same Ref be filled again without leaking what
        // it held.
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }

private:
    T* p_ = nullptr;
};

// Copies the text and deletes the string, so the caller must not use the handle afterwards. A null
// HSTRING is the runtime's form of the empty string and gives an empty result.
std::u16string takeString(HSTRING string) {
    if (string == nullptr)
        return {};
    UINT32 length = 0;
    const wchar_t* text = runtime().rawBuffer(string, &length);
    std::u16string result(text, text + length);
    runtime().deleteString(string);
    return result;
}

// The manager's statics, on a thread that has entered the runtime; empty where the class is
// not there (Windows before 1809, Wine).
bool getManagerStatics(Ref<ManagerStatics>& statics) {
    HSTRING name = nullptr;
    if (FAILED(runtime().createString(kManagerClass, static_cast<UINT32>(wcslen(kManagerClass)),
                                      &name)))
        return false;
    const HRESULT result = runtime().getActivationFactory(name, kManagerStatics, statics.outVoid());
    // The name is deleted before the result is looked at, so the failure path frees it too.
    runtime().deleteString(name);
    return SUCCEEDED(result) && statics.get() != nullptr;
}

// A handler of one kind (its interface id given at creation) whose every call only sets an
// event: the watch thread does the work when it wakes. Agile, so the runtime calls it from
// its own threads directly. `Argument` is the second parameter of the kind's Invoke.
template <class Argument> class Wakeup final : public IUnknown {
public:
    // The handler keeps a duplicate of the event handle because the runtime may hold and call it
    // after the waiting side has closed its own, as when awaitResult gives up on a stop and its
    // local Event is destroyed.
    Wakeup(const IID& kind, HANDLE event) : kind_(kind) {
        DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &event_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The kind is compared at run time, which lets one class template serve all the handler
        // interfaces used here.
        if (IsEqualIID(iid, kind_) || IsEqualIID(iid, kUnknown) || IsEqualIID(iid, kAgileObject)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decremented value is kept in a local, since the object may be gone by the time it is
        // returned.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // Has to be the first virtual after IUnknown's three, since the runtime calls a delegate
    // through slot 3. The destructor is not virtual and so takes no slot. The arguments are
    // ignored: the woken thread asks the runtime for the current state instead.
    virtual HRESULT STDMETHODCALLTYPE Invoke(void*, Argument) {
        SetEvent(event_);
        return S_OK;
    }

private:
    ~Wakeup() {
        if (event_ != nullptr)
            CloseHandle(event_);
    }
    const IID kind_;
    HANDLE event_ = nullptr;
    // Starts at one for the creator, who releases it after handing the handler over. If the
    // registration failed, that release destroys the handler.
    std::atomic<ULONG> references_{1};
};

using CompletionWakeup = Wakeup<std::int32_t>; // Invoke(IAsyncOperation<T>*, AsyncStatus)
using EventWakeup = Wakeup<void*>;             // Invoke(TSender, TArgs)

class Event {
public:
    // With `stays` the event is manual-reset and remains set until ResetEvent; otherwise one
    // satisfied wait clears it, and several signals before that wait count as one.
    explicit Event(bool stays = false) : handle_(CreateEventW(nullptr, stays, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Runs on a thread of its own in the runtime's multithreaded apartment; the runtime's events
// wake it, and it reads the session again.
class SessionWatch {
public:
    // `stop` is borrowed, not duplicated, so its owner must keep it open until run() returns.
    SessionWatch(std::u16string imageName, StateReporter report, HANDLE stop)
        : imageName_(std::move(imageName)), report_(std::move(report)), stop_(stop) {}

    void run() {
        if (FAILED(runtime().initialize(kMultithreaded))) {
            report_({});
            return;
        }
        // The interfaces held in follow()'s locals are released when it returns, which puts them
        // ahead of the uninitialize below; the fields are cleared explicitly at its end.
        follow();
        runtime().uninitialize();
    }

private:
    void follow() {
        Ref<ManagerStatics> statics;
        Ref<AsyncOperation> request;
        // The order matters: each step uses the pointer obtained by the one before, and the short
        // circuit ends the chain at the first failure. A stop during the wait ends here as well,
        // and a default state is reported.
        if (!getManagerStatics(statics) || FAILED(statics->RequestAsync(request.out())) ||
            !awaitResult(request.get(), kManagerCompleted, manager_.outVoid())) {
            report_({});
            return;
        }
        // Subscribing before the first listing means that a session opened in between still sets
        // the event and leads to another search.
        auto* onSessions = new EventWakeup(kSessionsChanged, sessionsChanged_.get());
        EventToken sessionsToken;
        const bool subscribed =
            SUCCEEDED(manager_->add_SessionsChanged(onSessions, &sessionsToken));
        onSessions->Release();
        bool findSession = true;
        for (;;) {
            // A change within the session leaves the subscriptions as they are; only a change in
            // the set of sessions calls for a new search.
            if (findSession)
                subscribeTo(foundSession());
            // The read comes after subscribing, and a change that arrives during it leaves its
            // event set, so the next wait returns at once and the state is read again.
            report_(readState());
            // When several are set, the lowest index is returned: the stop goes before any change,
            // and a new session list before a change in the old session. The event not returned
            // stays set for the next round.
            const HANDLE waits[] = {stop_, sessionsChanged_.get(), sessionChanged_.get()};
            const DWORD woke = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
            // Index 0 is the stop; a failed wait leaves the loop too, rather than spinning.
            if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_OBJECT_0 + 2)
                break;
            findSession = woke == WAIT_OBJECT_0 + 1;
        }
        // Drops the session's handlers and its reference while the runtime is still initialized.
        subscribeTo(nullptr);
        if (subscribed)
            manager_->remove_SessionsChanged(sessionsToken);
        // As a field, the manager would otherwise be released by the destructor, after run() has
        // uninitialized the runtime.
        manager_.reset();
    }

    // Waits for the operation, or for the stop; false when it failed or the watch stops.
    bool awaitResult(AsyncOperation* operation, const IID& handlerKind, void** result) {
        Event done;
        auto* onDone = new CompletionWakeup(handlerKind, done.get());
        // If the operation has already finished, setting the handler makes the runtime call it
        // right away, so a fast completion is not missed.
        const HRESULT put = operation->put_Completed(onDone);
        onDone->Release();
        if (FAILED(put))
            return false;
        const HANDLE waits[] = {stop_, done.get()};
        // The stop is at index 0, so it wins when both are set and the result is then not fetched.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return false;
        // The handler does not look at the completion status; an operation that ended in an error
        // or was cancelled shows up as a failing GetResults.
        return SUCCEEDED(operation->GetResults(result)) && *result != nullptr;
    }

    // The player's session among the system's, with a reference; null when it has none.
    Session* foundSession() {
        Ref<SessionList> sessions;
        UINT32 count = 0;
        if (FAILED(manager_->GetSessions(sessions.out())) || FAILED(sessions->get_Size(&count)))
            return nullptr;
        for (UINT32 i = 0; i < count; ++i) {
            Ref<IInspectable> item;
            // One unreadable entry is skipped, so it does not hide the sessions after it.
            if (FAILED(sessions->GetAt(i, item.out())))
                continue;
            // The list hands out each item as the session's default interface, which is the table
            // Session declares, so no QueryInterface is needed.
            auto* session = reinterpret_cast<Session*>(item.get());
            HSTRING appId = nullptr;
            // The first match wins when the program has several sessions. takeString's temporary
            // lives until the whole condition is evaluated, long enough for the view passed to the
            // comparison.
            if (SUCCEEDED(session->get_SourceAppUserModelId(&appId)) &&
                mediaSessionAppIdNames(takeString(appId), imageName_)) {
                // `item` releases its reference on leaving the loop body, so the caller needs one
                // of its own.
                session->AddRef();
                return session;
            }
        }
        return nullptr;
    }

    // Follows `session`'s changes instead of the previous one's; takes its reference.
    void subscribeTo(Session* session) {
        // The handlers must come off while the old session is still held, because the out() that
        // stores the new one releases it. Finding the same session again is handled likewise: it
        // is unsubscribed and subscribed afresh.
        if (session_.get() != nullptr) {
            session_->remove_MediaPropertiesChanged(propertiesToken_);
            session_->remove_PlaybackInfoChanged(playbackToken_);
        }
        *session_.out() = session;
        if (session == nullptr)
            return;
        // Both kinds of change set the same event, so a new track that also alters the playback
        // status may cost just one reading.
        auto* onProperties = new EventWakeup(kMediaPropertiesChanged, sessionChanged_.get());
        session->add_MediaPropertiesChanged(onProperties, &propertiesToken_);
        onProperties->Release();
        auto* onPlayback = new EventWakeup(kPlaybackInfoChanged, sessionChanged_.get());
        session->add_PlaybackInfoChanged(onPlayback, &playbackToken_);
        onPlayback->Release();
    }

    // Each part is filled in as far as it can be had: with no session the state stays default, and
    // if the media properties fail, presence and playing are still reported without a title. It
    // blocks while the properties are fetched, though a stop ends that wait.
    LocalPlayerState readState() {
        LocalPlayerState state;
        if (session_.get() == nullptr)
            return state;
        state.present = true;
        Ref<PlaybackInfo> playback;
        std::int32_t status = 0;
        // A failed query leaves `playing` at its default, and any status other than the playing
        // one makes it false.
        if (SUCCEEDED(session_->GetPlaybackInfo(playback.out())) && playback.get() != nullptr &&
            SUCCEEDED(playback->get_PlaybackStatus(&status)))
            state.playing = status == kPlaybackStatusPlaying;
        Ref<AsyncOperation> request;
        Ref<MediaProperties> properties;
        if (FAILED(session_->TryGetMediaPropertiesAsync(request.out())) ||
            !awaitResult(request.get(), kPropertiesCompleted, properties.outVoid()))
            return state;
        HSTRING text = nullptr;
        if (SUCCEEDED(properties->get_Title(&text)))
            state.title = takeString(text);
        // takeString has deleted the previous string, so its stale handle is cleared before the
        // variable is used again.
        text = nullptr;
        // One text, as the session gives it: several artists arrive joined by the player.
        if (SUCCEEDED(properties->get_Artist(&text)))
            if (auto artist = takeString(text); !artist.empty())
                state.artists.push_back(std::move(artist));
        text = nullptr;
        if (SUCCEEDED(properties->get_AlbumTitle(&text)))
            state.album = takeString(text);
        return state;
    }

    const std::u16string imageName_;
    StateReporter report_;
    const HANDLE stop_;
    // Set by the manager's handler: search for the session again.
    Event sessionsChanged_;
    // Set by the followed session's handlers: read the same session again.
    Event sessionChanged_;
    Ref<SessionManager> manager_;
    Ref<Session> session_;
    // Belongs, like playbackToken_, to the session now in session_ and is overwritten when another
    // is subscribed to.
    EventToken propertiesToken_;
    EventToken playbackToken_;
};

class MediaSessionPlayer : public LocalPlayer {
public:
    MediaSessionPlayer(UiThread& ui, std::u16string imageName)
        : thread_(ui), imageName_(std::move(imageName)) {}
    // Stopping comes before the members are destroyed, because the thread's function reaches
    // imageName_ and stop_ through `this`.
    ~MediaSessionPlayer() override { stop(); }

    void start(Listener changed) override {
        // A second start while running changes nothing, and its listener is dropped.
        if (thread_.running())
            return;
        // An earlier stop() leaves the event set; without the reset a restarted watch would end at
        // its first wait.
        ResetEvent(stop_.get());
        thread_.start(std::move(changed), [this](StateReporter report) {
            // The watch is built on the new thread, so its whole life, including the runtime's
            // setup and teardown, is spent there.
            SessionWatch(imageName_, std::move(report), stop_.get()).run();
        });
    }

    void stop() override {
        // The callback passed here is how the thread is told to end: setting the event breaks
        // whichever wait the watch is in.
        thread_.stop([this] { SetEvent(stop_.get()); });
    }

    std::u16string description() const override { return u"media session of " + imageName_; }

private:
    FollowerThread thread_;
    const std::u16string imageName_;
    Event stop_{true}; // stays set, so every wait of the watch sees it
};

} // namespace

bool mediaSessionManagerAvailable() {
    // The answer is worked out on the first call and kept for the life of the process, so the
    // extra thread is paid for once.
    static const bool available = [] {
        if (!runtime().loaded)
            return false;
        // A thread of its own, so the caller's thread keeps whatever apartment it has.
        bool found = false;
        // The join makes the write to `found` visible here and keeps the captured reference valid.
        // A failed initialization leaves it false.
        std::thread([&found] {
            if (FAILED(runtime().initialize(kMultithreaded)))
                return;
            {
                // The inner scope releases the factory before the runtime is uninitialized.
                Ref<ManagerStatics> statics;
                found = getManagerStatics(statics);
            }
            runtime().uninitialize();
        }).join();
        return found;
    }();
    return available;
}

// Does not begin following; that happens in start(), which relies on the runtime's functions
// having been loaded.
std::unique_ptr<LocalPlayer> makeMediaSessionPlayer(UiThread& ui, const std::u16string& imageName) {
    return std::make_unique<MediaSessionPlayer>(ui, imageName);
}

} // namespace tb
