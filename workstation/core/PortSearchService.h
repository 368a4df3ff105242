#pragma once

// How the application starts the search for carts on the serial ports at
// start-up and waits for it at shut-down. The cart link supplies the real
// search; until it is linked in, CNoPortSearch stands in and finds nothing.

class CPortSearchService {
public:
    virtual ~CPortSearchService() = default;
    // Starts a search unless one runs. Results: false when it could not start.
    virtual bool Start() = 0;
    // Results: true when no search runs (any more); false when the time ran out.
    virtual bool Wait(int timeout_ms) = 0;
};

// A search that ends at once without finding a cart.
class CNoPortSearch : public CPortSearchService {
public:
    bool Start() override { return true; }
    bool Wait(int) override { return true; }
};
