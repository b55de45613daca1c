// Put into a copy of the demo page by check_page: reports, into the page
// itself, how each player and each picture loaded.
(function () {
  const out = document.createElement('pre');
  out.id = 'browser-check';
  document.body.appendChild(out);
  const lines = new Map();
  const show = () => { out.textContent = [...lines.values()].join('\n') + '\n'; };
  const audios = [...document.querySelectorAll('audio')];
  const images = [...document.querySelectorAll('img')];
  audios.forEach((a) => {
    const src = a.getAttribute('src');
    lines.set(a, 'audio ' + src + ' pending');
    a.addEventListener('loadeddata', () => { lines.set(a, 'audio ' + src + ' duration ' + a.duration); show(); });
    a.addEventListener('error', () => { lines.set(a, 'audio ' + src + ' error'); show(); });
    a.preload = 'auto';
    a.load();
  });
  images.forEach((img) => {
    const src = img.getAttribute('src');
    const done = () => { lines.set(img, 'image ' + src + ' width ' + img.naturalWidth); show(); };
    lines.set(img, 'image ' + src + ' pending');
    if (img.complete) done();
    else { img.addEventListener('load', done); img.addEventListener('error', done); }
  });
  show();
})();
