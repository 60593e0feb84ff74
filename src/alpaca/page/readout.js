'use strict';
// The readout page: one stream of updates from the bridge, shown as they
// come; the page never writes anything to the driver.

(function () {
  const root = document.documentElement;
  const modeKey = 'zelmarfocus.night';
  const wakeNoteKey = 'zelmarfocus.wakeNoted';

  // Night mode before the first paint: a white flash would cost the eyes
  // their adaptation to the dark.
  function storedNight() {
    try {
      const stored = localStorage.getItem(modeKey);
      if (stored !== null) return stored === '1';
    } catch (e) { /* storage refused: the phone's scheme decides */ }
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  }
  root.classList.toggle('night', storedNight());

  const units = new Intl.NumberFormat(navigator.language, {minimumFractionDigits: 5, maximumFractionDigits: 5});
  const whole = new Intl.NumberFormat(navigator.language, {maximumFractionDigits: 0, useGrouping: false});
  const pingPatience = 25000; // the bridge pings every 10 s
  const directionArrows = {out: '↑', in: '↓'};

  let view = null;        // the last update
  let received = 0;       // when it came, by this page's clock
  let linked = false;     // the stream is open
  let source = null;
  let watchdog = 0;

  function decimal(text) {
    return text === null || text === undefined || text === '' ? '–' : units.format(Number(text));
  }

  function byId(id) { return document.getElementById(id); }

  function ageText() {
    if (!view || view.ageMs === null || view.ageMs === undefined || view.reading === null) return '';
    const seconds = Math.round((view.ageMs + performance.now() - received) / 1000);
    return ' Last reading ' + whole.format(seconds) + ' s ago.';
  }

  function statusText(live) {
    if (!linked) return 'Not live: no link to the bridge, trying again…' + ageText();
    if (!view.linked) return 'Not live: the bridge has lost indiserver.' + ageText();
    if (!view.connected) return 'Not live: the driver is not connected.' + ageText();
    if (!live) return 'Not live: no reading from the unit.' + ageText();
    return 'Live';
  }

  function showMove(target) {
    const move = byId('move');
    move.hidden = !target;
    if (!target) return;
    const stage = target.stage;
    const turning = stage === 'turn' || stage === 'hold still';
    byId('arrow').textContent = turning ? (directionArrows[target.direction] || '•') : (stage === 'done' ? '✓' : '×');
    byId('turn').textContent = (turning && target.direction ? 'Turn ' + target.direction + ' to ' : 'Target ') +
        decimal(target.target);
    byId('left').textContent = turning ? decimal(target.distance) + ' to go' : '';
    byId('stage').textContent = stage === 'hold still' ? 'Hold still' : stage === 'done' ? 'Done' :
        stage === 'turn' ? 'Turn' : stage.charAt(0).toUpperCase() + stage.slice(1);
  }

  // A reading wider than the screen (a long negative one) is made smaller,
  // never cut or scrolled.
  function fitReading() {
    const reading = byId('reading');
    reading.style.fontSize = '';
    if (reading.scrollWidth > reading.clientWidth) {
      const size = parseFloat(getComputedStyle(reading).fontSize);
      reading.style.fontSize = Math.floor(size * reading.clientWidth / reading.scrollWidth) + 'px';
    }
  }

  function render() {
    const live = linked && view !== null && view.live;
    byId('readout').classList.toggle('notlive', !live);
    byId('status').textContent = view === null && linked ? 'Waiting for the first reading…' :
        view === null ? 'Not live: no link to the bridge, trying again…' : statusText(live);
    if (view === null) return;
    const reading = decimal(view.reading);
    if (byId('reading').textContent !== reading) {
      byId('reading').textContent = reading;
      fitReading();
    }
    byId('relative').textContent = decimal(view.relative);
    byId('steps').textContent = view.steps === null ? '–' : whole.format(view.steps);
    const rows = byId('setpoints').children;
    view.setpoints.forEach(function (setpoint, i) {
      const row = rows[i];
      row.className = live ? setpoint.nearness : 'unknown';
      row.querySelector('.value').textContent = decimal(setpoint.value);
      row.querySelector('.note').textContent = setpoint.note;
    });
    showMove(linked ? view.target : null);
  }

  function heard() {
    clearTimeout(watchdog);
    watchdog = setTimeout(function () { lost(); listen(); }, pingPatience);
  }

  function lost() {
    linked = false;
    render();
  }

  // EventSource asks again by itself when the bridge goes away; a stream
  // that closes for good, or falls silent, is opened anew here.
  function listen() {
    if (source) source.close();
    source = new EventSource('/readout/events');
    source.onopen = function () { heard(); };
    source.onmessage = function (event) {
      view = JSON.parse(event.data);
      received = performance.now();
      linked = true;
      heard();
      render();
    };
    source.addEventListener('ping', heard);
    source.onerror = function () {
      lost();
      if (source.readyState === EventSource.CLOSED) setTimeout(listen, 1000);
    };
  }

  function setupMode() {
    const button = byId('mode');
    function show() {
      const night = root.classList.contains('night');
      button.setAttribute('aria-pressed', night ? 'true' : 'false');
      button.textContent = night ? 'Day mode' : 'Night mode';
    }
    button.addEventListener('click', function () {
      const night = !root.classList.contains('night');
      root.classList.toggle('night', night);
      try { localStorage.setItem(modeKey, night ? '1' : '0'); } catch (e) { /* kept for this visit only */ }
      show();
    });
    show();
  }

  // The screen stays on while the page is shown, where the browser lets it;
  // where it does not, the page says so once.
  async function keepAwake() {
    if (document.visibilityState !== 'visible') return;
    try {
      if (!('wakeLock' in navigator)) throw new Error('no wake lock');
      await navigator.wakeLock.request('screen');
    } catch (e) {
      let noted = false;
      try { noted = localStorage.getItem(wakeNoteKey) === '1'; localStorage.setItem(wakeNoteKey, '1'); }
      catch (ignored) { /* told each visit then */ }
      if (!noted) {
        const note = byId('wake');
        note.textContent = 'This browser cannot keep the screen on for this page: ' +
            'set a longer screen time-out on the phone.';
        note.hidden = false;
      }
    }
  }

  document.addEventListener('DOMContentLoaded', function () {
    setupMode();
    render();
    listen();
    keepAwake();
    document.addEventListener('visibilitychange', keepAwake);
    window.addEventListener('resize', fitReading);
    // The age of a reading that is not live grows on the page by itself.
    setInterval(function () { if (!(linked && view && view.live)) render(); }, 1000);
  });
})();
