// Der Client-Faden des Testhosts: der echte Client ruft die Exporte des Plugins
// aus seinem eigenen Faden, nie aus dem Arbeiter des Plugins. Ein einziger Faden
// arbeitet die übergebenen Aufgaben der Reihe nach ab; der Aufrufer wartet.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "testhost.h"

namespace testhost {
namespace {

struct Aufgabe {
    const std::function<void()>* f = nullptr;
    bool fertig = false;
};

struct ClientFaden {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Aufgabe*> warteschlange;
    std::thread faden;
    std::thread::id id;

    ClientFaden() {
        faden = std::thread([this] { laufen(); });
        std::unique_lock<std::mutex> sperre(m);
        cv.wait(sperre, [this] { return id != std::thread::id(); });
    }

    void laufen() {
        std::unique_lock<std::mutex> sperre(m);
        id = std::this_thread::get_id();
        cv.notify_all();
        for (;;) {
            cv.wait(sperre, [this] { return !warteschlange.empty(); });
            Aufgabe* a = warteschlange.front();
            warteschlange.pop_front();
            sperre.unlock();
            (*a->f)();
            sperre.lock();
            a->fertig = true;
            cv.notify_all();
        }
    }
};

// Nie zerstört und nie beendet: er wartet bis zum Prozessende auf Arbeit.
ClientFaden& client_faden() {
    static ClientFaden* faden = [] {
        ClientFaden* f = new ClientFaden;
        f->faden.detach();
        return f;
    }();
    return *faden;
}

}  // namespace

bool auf_client_faden() {
    ClientFaden& c = client_faden();
    return std::this_thread::get_id() == c.id;
}

void im_client_faden(const std::function<void()>& f) {
    ClientFaden& c = client_faden();
    // Eine Aufgabe, die selbst wieder im Client-Faden arbeiten will, liefe sonst fest.
    if (std::this_thread::get_id() == c.id) {
        f();
        return;
    }
    Aufgabe a;
    a.f = &f;
    std::unique_lock<std::mutex> sperre(c.m);
    c.warteschlange.push_back(&a);
    c.cv.notify_all();
    c.cv.wait(sperre, [&a] { return a.fertig; });
}

}  // namespace testhost
