#!/usr/bin/env python3
"""Makes glimt.html, the page as one self-contained file, from the web build's site folder.

The program's script and WebAssembly travel gzipped and in base64 inside the page, and are
unpacked with the browser's DecompressionStream before the script runs: a page opened from a
disk (a double click, an email attachment, a USB stick) may not load files beside it. The icons
and the poster picture become data URLs. The preview image and the web manifest are left out:
they mean something only on a web server.

    web/single_file.py SITE_DIR OUT.html
"""
import base64
import gzip
import os
import re
import sys

PROGRAM = re.compile(r'<!-- the program -->.*<!-- end of the program -->', re.S)

LOADER = '''<script id="glimt-wasm" type="application/octet-stream">{wasm}</script>
<script id="glimt-js" type="application/octet-stream">{js}</script>
<script>
  // The program unpacked from the page itself, then started with its WebAssembly at hand.
  (function() {{
    function unpack(id) {{
      var text = atob(document.getElementById(id).textContent);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Response(stream).arrayBuffer();
    }}
    if (typeof DecompressionStream === 'undefined') {{
      Glimt.failed('this browser cannot unpack the program; a current Firefox, Chrome or Safari can');
      return;
    }}
    Promise.all([unpack('glimt-wasm'), unpack('glimt-js')]).then(function(parts) {{
      Module.wasmBinary = new Uint8Array(parts[0]);
      var program = document.createElement('script');
      program.textContent = new TextDecoder().decode(parts[1]);
      document.body.appendChild(program);
    }}, function(error) {{
      Glimt.failed('the program could not be unpacked: ' + error);
    }});
  }})();
</script>'''


def packed(path):
    with open(path, 'rb') as f:
        return base64.b64encode(gzip.compress(f.read(), 9, mtime=0)).decode('ascii')


def data_url(path):
    with open(path, 'rb') as f:
        return 'data:image/png;base64,' + base64.b64encode(f.read()).decode('ascii')


def main():
    site, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(site, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    assert PROGRAM.search(page), 'index.html has no program section'
    loader = LOADER.format(wasm=packed(os.path.join(site, 'glimt.wasm')),
                           js=packed(os.path.join(site, 'glimt.js')))
    page = PROGRAM.sub(lambda m: loader, page)
    # Pictures by their file names, in attributes and in the style sheet.
    page = re.sub(r'(href="|url\()([\w-]+\.png)',
                  lambda m: m.group(1) + data_url(os.path.join(site, m.group(2))), page)
    # What only a server can answer: the link preview's picture, the manifest.
    page = re.sub(r'<meta (property="og:image[^"]*"|name="twitter:image")[^>]*>\n', '', page)
    page = page.replace('content="summary_large_image"', 'content="summary"')
    page = re.sub(r'<link rel="manifest"[^>]*>\n', '', page)
    with open(out + '.part', 'w', encoding='utf-8') as f:
        f.write(page)
    os.replace(out + '.part', out)


if __name__ == '__main__':
    main()
