// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/profiles.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "geometry/angle_units.hpp"

namespace tavrix::sim {

namespace {

constexpr double MOVE_RAMP_S = 0.2;

enum class motion { hold, move, swing, tumble };

// Angles in degrees. A move eases from the present pose to `target` (no jump
// in rate at either end, see ease()); a swing
// oscillates about the present pose by `target` as amplitude, a whole number
// of cycles, so it ends where it began.
struct segment {
    motion kind;
    double seconds;
    pose target{};
    double cycles = 0;
};

segment hold(double seconds) { return {motion::hold, seconds}; }
segment move(double seconds, double azimuth, double elevation, double roll) {
    return {motion::move, seconds, {azimuth, elevation, roll}};
}
segment swing(double seconds, double cycles, double azimuth, double elevation, double roll) {
    return {motion::swing, seconds, {azimuth, elevation, roll}, cycles};
}
// Whole turns in azimuth and roll while the elevation swings `cycles` times
// by `elevation` degrees: the unit's axes sweep the whole sphere, and it ends
// where it began.
segment tumble(double seconds, double azimuth_turns, double elevation, double cycles, double roll_turns) {
    return {motion::tumble, seconds, {360.0 * azimuth_turns, elevation, 360.0 * roll_turns}, cycles};
}

struct profile_definition {
    profile_info info;
    pose start;  // degrees
    std::vector<segment> segments;
};

profile_definition define(profile_id id, std::string_view name, std::string_view summary, pose start,
                          std::initializer_list<segment> segments) {
    profile_definition p{{id, name, summary, 0.0}, start, segments};
    for (const segment& s : p.segments) {
        p.info.seconds += s.seconds;
    }
    return p;
}

// Every profile starts with a hold long enough for the library's start-up
// (50 records) and the seeding of the gyro bias from a still record.
const std::vector<profile_definition>& definitions() {
    static const std::vector<profile_definition> all = {
        define(profile_id::still, "still", "held still at one pose", {30, 10, -5}, {hold(20)}),
        define(profile_id::pan, "pan", "slow pan of 90 degrees and back at 20 degrees/s", {0, 5, 0},
               {hold(3), move(5, 90, 5, 0), hold(3), move(5, 0, 5, 0), hold(4)}),
        define(profile_id::shake, "shake", "head shake: azimuth swings of 30 degrees at 1 Hz, then 20 at 2 Hz",
               {20, 0, 0}, {hold(3), swing(6, 6, 30, 0, 0), hold(4), swing(3, 6, 20, 0, 0), hold(4)}),
        define(profile_id::nod, "nod", "nod: elevation swings of 20 degrees at 1 Hz, then 15 at 2 Hz", {-40, 0, 0},
               {hold(3), swing(6, 6, 0, 20, 0), hold(4), swing(3, 6, 0, 15, 0), hold(4)}),
        define(profile_id::tilt, "tilt", "tilts in roll and elevation, each held", {10, 0, 0},
               {hold(3), move(2, 10, 0, 40), hold(5), move(2, 10, 30, 40), hold(5), move(3, 10, -35, -30), hold(5),
                move(3, 10, 0, 0), hold(4)}),
        define(profile_id::turns, "turns", "full turns both ways through +-180 degrees, level and tilted", {0, 10, 5},
               {hold(3), move(8, 360, 10, 5), hold(3), move(6, 0, 10, 5), hold(3), move(2, 0, 30, 0), hold(2),
                move(8, -360, 30, 0), hold(3), move(2, -360, 10, 5), hold(3)}),
        define(profile_id::vertical, "vertical", "near-vertical poses: elevation 80, 88 and -85 degrees", {90, 0, 0},
               {hold(3), move(3, 90, 80, 0), hold(4), move(2, 90, 88, 0), hold(4), move(5, 90, -85, 0), hold(4),
                move(3, 90, 0, 0), hold(4)}),
        define(profile_id::mixed, "mixed", "a mixed recording: pan, shake, nod, tilt, half turn, steep look", {0, 0, 0},
               {hold(3), move(4, 60, 5, 0), hold(2), swing(4, 4, 25, 0, 0), hold(2), swing(4, 4, 0, 15, 0), hold(2),
                move(2, 60, 25, 20), hold(3), move(6, -120, 10, 0), hold(2), move(3, -120, 70, 0), hold(2),
                move(4, 0, 0, 0), hold(3)}),
        // A field calibration: a tumble through the whole sphere for the
        // magnetometer, then still poses facing every way for the
        // accelerometer, joined by turns about one gyro's axis at a time.
        define(profile_id::dance, "dance", "calibration dance: tumbles through the whole sphere, then still poses",
               {0, 0, 0},
               {hold(3), tumble(90, 6, 75, 15, 5), hold(2), move(3, 90, 0, 0),    hold(2), move(3, 90, 60, 0),
                hold(2), move(4, 90, -60, 0),      hold(2), move(3, 90, 0, 0),    hold(2), move(2, 90, 0, 45),
                hold(2), move(2, 90, 0, 90),       hold(2), move(3, 90, -45, 90), hold(2), move(2, 90, 0, 180),
                hold(2), move(3, 90, 40, 180),     hold(2), move(2, 90, 20, 225), hold(2), move(2, 90, 0, 270),
                hold(2), move(3, 90, 45, 270),     hold(2), move(3, 0, 45, 360),  hold(2), move(2, 0, 0, 360),
                hold(2), move(3, -90, 0, 360),     hold(2), move(3, 0, 0, 360),   hold(3)}),
    };
    return all;
}

const std::vector<profile_info>& infos() {
    static const std::vector<profile_info> all = [] {
        std::vector<profile_info> list;
        for (const profile_definition& p : definitions()) {
            list.push_back(p.info);
        }
        return list;
    }();
    return all;
}

pose radians(const pose& degrees) {
    constexpr double k = geometry::HALF_TURN / 180.0;
    return {degrees.azimuth * k, degrees.elevation * k, degrees.roll * k};
}

// Share of a move made by time t of a move lasting `seconds`, and its rate:
// the rate rises along a raised cosine to a constant cruise and falls the
// same way, the way a head starts and stops a turn.
struct eased {
    double fraction;
    double fraction_rate;  // per second
};

eased ease(double t, double seconds) {
    const double ramp = std::fmin(MOVE_RAMP_S, seconds / 4.0);
    const double cruise = 1.0 / (seconds - ramp);
    // Covered while the rate rises over the first `into` seconds of a ramp.
    const auto ramp_share = [&](double into) {
        return cruise * (into / 2.0 - ramp / (2.0 * geometry::HALF_TURN) * std::sin(geometry::HALF_TURN * into / ramp));
    };
    const auto ramp_rate = [&](double into) {
        return cruise * (1.0 - std::cos(geometry::HALF_TURN * into / ramp)) / 2.0;
    };
    if (t < ramp) {
        return {ramp_share(t), ramp_rate(t)};
    }
    if (t > seconds - ramp) {
        const double left = seconds - t;
        return {1.0 - ramp_share(left), ramp_rate(left)};
    }
    return {ramp_share(ramp) + cruise * (t - ramp), cruise};
}

// a + k * b
pose add_scaled(const pose& a, const pose& b, double k) {
    return {a.azimuth + k * b.azimuth, a.elevation + k * b.elevation, a.roll + k * b.roll};
}

}  // namespace

std::span<const profile_info> all_profiles() { return infos(); }

const profile_info* find_profile(std::string_view name) {
    for (const profile_info& p : infos()) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

const profile_info& profile_of(profile_id id) { return infos()[static_cast<std::size_t>(id)]; }

profile_sample sample_profile(profile_id id, double t) {
    const profile_definition& p = definitions()[static_cast<std::size_t>(id)];
    double local = std::fmod(t, p.info.seconds);
    pose base = p.start;  // degrees
    for (const segment& s : p.segments) {
        if (local >= s.seconds && &s != &p.segments.back()) {
            local -= s.seconds;
            if (s.kind == motion::move) {
                base = s.target;
            }
            continue;
        }
        const double u = local / s.seconds;
        const pose from = radians(base);
        pose angle = from;
        pose rate{};
        if (s.kind == motion::move) {
            const pose span = add_scaled(radians(s.target), from, -1.0);
            const eased e = ease(local, s.seconds);
            angle = add_scaled(from, span, e.fraction);
            rate = add_scaled({}, span, e.fraction_rate);
        } else if (s.kind == motion::swing) {
            const double w = 2.0 * geometry::HALF_TURN * s.cycles;
            const pose amplitude = radians(s.target);
            angle = add_scaled(from, amplitude, std::sin(w * u));
            rate = add_scaled({}, amplitude, std::cos(w * u) * w / s.seconds);
        } else if (s.kind == motion::tumble) {
            const double w = 2.0 * geometry::HALF_TURN * s.cycles;
            const pose sweep = radians(s.target);
            angle = {from.azimuth + sweep.azimuth * u, from.elevation + sweep.elevation * std::sin(w * u),
                     from.roll + sweep.roll * u};
            rate = {sweep.azimuth / s.seconds, sweep.elevation * std::cos(w * u) * w / s.seconds,
                    sweep.roll / s.seconds};
        }
        return {angle, body_rates_from_euler_rates(angle, rate), s.kind != motion::hold};
    }
    return {};
}

}  // namespace tavrix::sim
