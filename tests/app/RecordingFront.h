/*
 * Keeps every control update the view core sends, behind one mutex, so a test can read them while
 * another thread drives the front. Setters overwrite the last text, enabled state and progress
 * position of each control id, and append to per-id lists of texts and status images and to one
 * list of close-box states. Getters hand back copies.
 */
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/ScriptedFront.h"

// The scripted front that also keeps every control update of the view core: the last
// text and enabled state of each control, each status image put, the progress texts
// in order, and the close box.
class RecordingFront : public ScriptedFront {
public:
    void SetControlText(int id, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_[id] = text;
        // texts_ holds only the latest text, while textHistory_ keeps every text in order, repeats
        // included.
        textHistory_[id].push_back(text);
    }
    void SetControlEnabled(int id, bool enabled) override {
        std::lock_guard<std::mutex> lock(mutex_);
        enabled_[id] = enabled;
    }
    void SetProgressPosition(int id, int position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        positions_[id] = position;
    }
    bool SetStatusImage(int id, LineStatus status) override {
        std::lock_guard<std::mutex> lock(mutex_);
        images_[id].push_back(status);
        // The status is recorded before the result is chosen, so a refused image still shows in
        // Images.
        return !failImages_;
    }
    void SetCloseBoxEnabled(bool enabled) override {
        std::lock_guard<std::mutex> lock(mutex_);
        closeBox_.push_back(enabled);
    }

    std::string Text(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        // operator[] inserts an empty entry for an id never set, so an unknown control reads as
        // "".
        return texts_[id];
    }
    std::vector<std::string> TextHistory(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return textHistory_[id];
    }
    // -1 when never set.
    int Enabled(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = enabled_.find(id);
        return it == enabled_.end() ? -1 : (it->second ? 1 : 0);
    }
    int Position(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A position never set reads as 0, unlike Enabled, which tells that case apart.
        return positions_[id];
    }
    std::vector<LineStatus> Images(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_[id];
    }
    std::vector<bool> CloseBox() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closeBox_;
    }
    // Affects only later SetStatusImage calls; earlier recorded images stay as they are.
    void FailImages(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        failImages_ = fail;
    }

private:
    std::mutex mutex_;
    std::map<int, std::string> texts_;
    std::map<int, std::vector<std::string>> textHistory_;
    std::map<int, bool> enabled_;
    std::map<int, int> positions_;
    std::map<int, std::vector<LineStatus>> images_;
    std::vector<bool> closeBox_;
    bool failImages_ = false;
};
