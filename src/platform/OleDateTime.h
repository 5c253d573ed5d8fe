#pragma once

// The program's date-time value: days since 30 December 1899 00:00 as a double, with a status.
// A value built from parts that do not form a real date and time of day is invalid; its parts
// read back as -1. Differences are signed spans of days with a fraction.

class COleDateTimeSpan {
  public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    /// A span of days, hours, minutes and seconds (each may be negative).
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    double GetTotalDays() const { return m_span; }
    double GetTotalSeconds() const { return m_span * 86400.0; }
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;

    double m_span = 0.0;  // days
    DateTimeSpanStatus m_status = valid;
};

/// Whole seconds of a span: the span in seconds, halves rounded away from zero (half a second is
/// added to a positive span and subtracted from a negative one before truncating toward zero).
long long WholeSeconds(const COleDateTimeSpan& span);

class COleDateTime {
  public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    /// The zero date-time (30 December 1899 00:00), valid.
    COleDateTime() = default;
    explicit COleDateTime(double days) : m_dt(days) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    /// Sets the value from six parts; returns 0 on success, 1 (and the invalid status) when they
    /// do not form a date from the year 100 to 9999 and a time of day.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    /// The parts of the value, each -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    COleDateTimeSpan operator-(const COleDateTime& other) const;
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

    bool operator==(const COleDateTime& other) const {
        return m_status == other.m_status && m_dt == other.m_dt;
    }
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }

    double m_dt = 0.0;  // days since 1899-12-30 00:00 in the platform's encoding
    DateTimeStatus m_status = valid;

  private:
    struct Parts {
        int year, month, day, hour, minute, second;
    };
    bool GetParts(Parts& parts) const;
};
